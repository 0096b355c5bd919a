// The page's controls beyond the cipher work: the weak-passphrase question
// with the native programs' estimate, the names of downloads, the keyboard
// shortcuts, the pictures at the device's pixel ratio, and the layout on a
// phone's screen and from the window's width up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  cli, work, cp1252, runCli, openPage, idle, press, pick, takeMessage, setText, getText, save, openFile,
} from './browser.mjs';

const kStrong = 'Größenwahn ist schön 77';

// The open question's text after answering it ('yes', 'no', 'escape' or
// 'enter', the default answer), or null when none is open.
async function takeQuestion(page, answer) {
  if (!(await page.evaluate(() => document.getElementById('QuestionBox').open))) return null;
  const text = await page.textContent('#QuestionText');
  if (answer === 'escape' || answer === 'enter') await page.keyboard.press(answer === 'escape' ? 'Escape' : 'Enter');
  else await page.click(answer === 'yes' ? '#QuestionYes' : '#QuestionNo');
  await idle(page);
  return text;
}

// The time vestrane-cli names for a weak passphrase, in the window's German
// words, or null when it does not call it weak.
function nativeCrackTime(passphrase) {
  const passFile = path.join(work, 'weak-pass.txt');
  const input = path.join(work, 'weak-in.txt');
  writeFileSync(passFile, `${passphrase}\n`);
  writeFileSync(input, 'x\n');
  const run = spawnSync(cli, ['encode', '-a', 'aes', '--passphrase-file', passFile, '-o', '-', input], {
    env: { ...process.env, LC_ALL: 'C.UTF-8', LANGUAGE: 'de' },
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);
  const warning = run.stderr.match(/Das Passwort ist schwach\. .* errät es in (.*)\.\n/);
  return warning ? warning[1] : null;
}

test('a weak passphrase is asked about before encrypting, with the estimate of the native programs', async (t) => {
  const page = await openPage(t);
  await pick(page, 'rgmethode', 0);
  await pick(page, 'rgalgo', 3);
  await setText(page, 'abc');
  await page.fill('#edtpw', 'abc');
  await press(page, '#btnpw');
  assert.equal(await takeQuestion(page, 'no'),
    'Das Passwort ist schwach: Ein Angreifer mit einer Grafikkarte errät es in weniger als eine Sekunde.' +
    '\n\nTrotzdem verschlüsseln?');
  assert.equal(await getText(page), 'abc');
  assert.equal(await takeMessage(page), null);
  // The worker has dropped the text it checked.
  assert.equal(await page.evaluate(() => Form1.engine.request('run', { passphrase: 'abc', method: 0, algorithm: 3 })
    .then(() => 'ran', (error) => error.message)), 'no checked text');

  // Either side of one year, every unit of time, letters beyond ASCII; each
  // answered "Nein", Escape or Return (on "Nein", which has the focus), which
  // leave the text, or "Ja", which encrypts.
  const passphrases = ['Passwort', 'Müller1234', 'Schmetterling', 'Tr0ub4dor&3', 'ab12cd34ef', 'kx7Qp2LmZ',
    'Sommerferien2024!', 'kx7Qp2LmZ9', 'blaue Tomate 12', 'Hund Katze Maus', kStrong, 'Pässwort €–ÿ'];
  const answers = ['no', 'escape', 'yes', 'enter'];
  let weak = 0;
  for (const [i, passphrase] of passphrases.entries()) {
    await setText(page, 'abc');
    await page.fill('#edtpw', passphrase);
    await press(page, '#btnpw');
    const answer = answers[i % answers.length];
    const question = await takeQuestion(page, answer);
    const native = nativeCrackTime(passphrase);
    assert.equal(question === null ? null : question.match(/errät es in (.*)\.\n/)[1], native, passphrase);
    if (native !== null) ++weak;
    await idle(page);
    assert.equal(await takeMessage(page), null, passphrase);
    const encrypted = (await getText(page)) !== 'abc';
    assert.equal(encrypted, native === null || answer === 'yes', passphrase);
  }
  assert.ok(weak > 0 && weak < passphrases.length, 'both verdicts are tried');

  // Decoding does not ask, nor does the empty passphrase, which has its own message.
  await pick(page, 'rgmethode', 1);
  await page.fill('#edtpw', 'abc');
  await press(page, '#btnpw');
  assert.equal(await takeQuestion(page, 'no'), null);
  await takeMessage(page);  // three wrongly decoded bytes may or may not be flagged
  await pick(page, 'rgmethode', 0);
  await page.fill('#edtpw', '');
  await press(page, '#btnpw');
  assert.equal(await takeMessage(page), 'Der Text wird OHNE PASSWORT verschlüsselt!!!');
  await idle(page);
  assert.equal(await takeQuestion(page, 'no'), null);
});

test('downloads are named for what they hold and after the opened file', async (t) => {
  const page = await openPage(t);
  const passFile = path.join(work, 'names-pass.txt');
  writeFileSync(passFile, `${kStrong}\n`);
  const plain = path.join(work, 'notes.txt');
  writeFileSync(plain, cp1252('Notizen\n'));
  const notes = path.join(work, 'notes.vsn');
  runCli(['encode', '-a', 'twofish', '--passphrase-file', passFile, '-o', notes, plain]);
  const dotted = path.join(work, 'brief.2024.txt');
  writeFileSync(dotted, 'Brief\n');
  const hidden = path.join(work, '.notizen');
  writeFileSync(hidden, 'Notiz\n');

  const name = async () => (await save(page)).name;
  await page.fill('#edtpw', kStrong);
  await setText(page, 'Text');
  assert.equal(await name(), 'vestrane.txt');
  await pick(page, 'rgmethode', 0);
  await pick(page, 'rgalgo', 0);
  await press(page, '#btnpw');
  assert.equal(await name(), 'vestrane.vsn');

  await openFile(page, notes);
  assert.equal(await name(), 'notes.vsn');
  await press(page, '#sbcheck');
  await press(page, '#btnpw');
  assert.equal(await getText(page), 'Notizen\n');
  assert.equal(await name(), 'notes.txt');
  // Undo brings the encrypted text back, and with it its name.
  await page.focus('#Memo1');
  await page.keyboard.press('Control+z');
  assert.equal(await name(), 'notes.vsn');

  // Clear forgets the name.
  await press(page, '#sbclear');
  await setText(page, 'neu');
  assert.equal(await name(), 'vestrane.txt');

  await openFile(page, dotted);
  assert.equal(await name(), 'brief.2024.txt');
  // A name that only begins with a dot has no extension to drop (the browser
  // then drops the dot of the download's name).
  await openFile(page, hidden);
  assert.equal(await name(), 'notizen.txt');
});

test('shortcuts: Ctrl+I identifies, Alt+L clears, Return in the passphrase field runs the action', async (t) => {
  const page = await openPage(t);
  const passFile = path.join(work, 'keys-pass.txt');
  writeFileSync(passFile, `${kStrong}\n`);
  const plain = path.join(work, 'keys.txt');
  writeFileSync(plain, 'Zeile eins\r\nZeile zwei\r\n');
  const encrypted = path.join(work, 'keys.vsn');
  runCli(['encode', '-a', 'serpent', '--passphrase-file', passFile, '-o', encrypted, plain]);
  const selection = () => page.evaluate(() => ['rgmethode', 'rgalgo'].map((group) =>
    [...document.querySelectorAll(`#${group} input`)].findIndex((i) => i.checked)));

  // Return does nothing while the action button is disabled.
  await page.focus('#edtpw');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.getElementById('Form1').getAttribute('aria-busy')), null);

  await openFile(page, encrypted);
  const cipherText = await getText(page);
  await page.focus('#Memo1');
  await page.keyboard.press('Control+i');
  await idle(page);
  assert.deepEqual(await selection(), [1, 2]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'Memo1');
  // In the text box Return stays a line break.
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  assert.equal(await getText(page), `${cipherText}\n`);
  // ... and carries no indentation over to the new line.
  await page.keyboard.type('\t eingerückt');
  await page.keyboard.press('Enter');
  assert.equal(await getText(page), `${cipherText}\n\t eingerückt\n`);
  await setText(page, cipherText);

  await page.fill('#edtpw', kStrong);
  await page.focus('#edtpw');
  await page.keyboard.press('Enter');
  await idle(page);
  assert.equal(await takeMessage(page), null);
  assert.equal(await getText(page), 'Zeile eins\nZeile zwei\n');
  // The decode was not flagged: Ctrl+Z in the passphrase field is the field's own.
  await page.keyboard.press('Control+z');
  assert.equal(await getText(page), 'Zeile eins\nZeile zwei\n');

  // AltGr (Ctrl+Alt on Windows) with L types a character and does not clear.
  await page.keyboard.press('Control+Alt+l');
  assert.equal(await getText(page), 'Zeile eins\nZeile zwei\n');
  await page.keyboard.press('Alt+l');
  await idle(page);
  assert.equal(await getText(page), '');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'edtpw');
  assert.match(await page.evaluate(() => document.getElementById('Form2-Memo4').value), /Alt\+L: -c-l-e-a-r-/);
});

test('the pictures are drawn at the device\'s pixel ratio, again when it changes, and keep their size', async (t) => {
  // Backing and CSS sizes, and whether the padlock's body is green where it belongs.
  const pictures = (page) => page.evaluate(() => {
    const r = devicePixelRatio;
    const sizes = ['Image1', 'Image2', 'Form2-Image1'].map((id) => {
      const canvas = document.getElementById(id);
      const style = getComputedStyle(canvas);
      return [canvas.width / r, canvas.height / r, parseFloat(style.width), parseFloat(style.height)];
    });
    const [red, green, blue] = document.getElementById('Image1').getContext('2d')
      .getImageData(Math.round(45 * r), Math.round(70 * r), 1, 1).data;
    return { ratio: r, sizes, padlock: red === 0 && blue === 0 && green > 150 };
  });
  const expected = (ratio) =>
    ({ ratio, sizes: [[121, 97, 121, 97], [593, 97, 593, 97], [169, 185, 169, 185]], padlock: true });
  const sharp = await openPage(t, undefined, { deviceScaleFactor: 2 });
  assert.deepEqual(await pictures(sharp), expected(2));
  const page = await openPage(t);
  assert.deepEqual(await pictures(page), expected(1));
  // Zoom or another screen: the ratio changes, the pictures follow. (Headless
  // Chromium tells the page of a new ratio only with a new viewport size.)
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1000, height: 700, deviceScaleFactor: 3, mobile: false });
  await page.waitForFunction(() => document.getElementById('Image1').width === 363, null, { timeout: 5000 });
  assert.deepEqual(await pictures(page), expected(3));
});

// The controls a user works, as selectors.
const kControls = ['#edtpw', '#rgmethode label:nth-of-type(1)', '#rgmethode label:nth-of-type(2)',
  ...[1, 2, 3, 4, 5].map((i) => `#rgalgo label:nth-of-type(${i})`), '#btnpw', '#sbcheck', '#Memo1', '#sbclear',
  '#sbopen', '#sbclose', '#rgcolor label:nth-of-type(1)', '#rgcolor label:nth-of-type(2)', '#sbinfo'];

test('on a phone\'s screen every control lies on the page, legible, and takes a click', async (t) => {
  const page = await openPage(t, undefined, { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  // The page is laid out for the screen's width, at scale 1, with nothing to scroll sideways.
  assert.deepEqual(await page.evaluate(() => [innerWidth, visualViewport.scale, document.documentElement.scrollWidth]),
    [390, 1, 390]);
  await pick(page, 'rgmethode', 0);
  await pick(page, 'rgalgo', 3);
  for (const selector of kControls) {
    const box = await page.locator(selector).evaluate((element) => {
      const r = element.getBoundingClientRect();
      return {
        left: r.left + scrollX, right: r.right + scrollX, top: r.top + scrollY, bottom: r.bottom + scrollY,
        font: parseFloat(getComputedStyle(element).fontSize),
        width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight,
      };
    });
    assert.ok(box.left >= 0 && box.right <= box.width && box.top >= 0 && box.bottom <= box.height,
      `${selector} at ${JSON.stringify(box)}`);
    assert.ok(box.right - box.left >= 40 && box.bottom - box.top >= 24, `${selector} is big enough to hit`);
    assert.ok(box.font >= 11, `${selector} at ${box.font}px`);
    await page.click(selector, { trial: true, timeout: 2000 });
  }
  // The info window fits, its close button too.
  await page.click('#sbinfo');
  for (const selector of ['#PageControl1 [aria-controls=TabSheet5]', '#SpeedButton1']) {
    const inside = await page.locator(selector).evaluate((element) => {
      const r = element.getBoundingClientRect();
      return r.left >= 0 && r.right <= innerWidth && r.top >= 0;
    });
    assert.ok(inside, selector);
  }
  await page.click('#PageControl1 [aria-controls=TabSheet5]');
  assert.ok(await page.isVisible('#Form2-Memo4'));
  await page.click('#SpeedButton1');
  assert.equal(await page.evaluate(() => document.getElementById('Form2').open), false);
});

test('from the window\'s width on, the page keeps the window\'s layout', async (t) => {
  const layout = async (width) => {
    const page = await openPage(t, undefined, { viewport: { width, height: 600 } });
    return page.evaluate((selectors) => {
      const form = document.getElementById('Form1').getBoundingClientRect();
      const place = (element) => {
        const r = element.getBoundingClientRect();
        return [r.left - form.left, r.top - form.top, r.width, r.height];
      };
      return { form: [form.width, form.height], controls: selectors.map((s) => place(document.querySelector(s))),
        bevels: [...document.querySelectorAll('.bevel')].map(place) };
    }, [...kControls, '#Image1', '#Image2', '#lblversion']);
  };
  const wide = await layout(1280);
  assert.deepEqual(wide.form, [729, 433]);
  assert.deepEqual(wide.controls[kControls.indexOf('#btnpw')], [16, 368, 121, 17]);
  assert.deepEqual(await layout(729), wide);
});
