// The page in headless Chromium: texts it encodes decode with vestrane-cli
// and the reverse, files open (picked or dropped) and save byte for byte,
// identification and the enabling rules, the refusal of characters
// Windows-1252 lacks, long runs with progress and cancel, the colour scheme,
// the info window, the page served over HTTP as from the disk, and that no
// request leaves the page's own files.
//
// The fixture and its settings: browser.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  root, site, work, cp1252, runCli, openPage, idle, press, pick, takeMessage, setText, getText, save, openFile, dropFile,
} from './browser.mjs';

const kAlgorithms = [
  { index: 0, name: 'blowfish' },
  { index: 1, name: 'twofish' },
  { index: 2, name: 'serpent' },
  { index: 3, name: 'aes' },
  { index: 4, name: 'mars' },
];
const kPassphrase = 'Pässwort €–ÿ';
// Empty lines, Windows-1252 letters (also from 0x80..0x9F), a tab, and a
// final line break.
const kPlain = 'Grüße aus Köln – „Zitat“ für 5 €\n\nzweite Zeile\tmit Tab: ŠœŸ…‰\n\n\nEnde\n';

writeFileSync(path.join(work, 'pass.txt'), `${kPassphrase}\n`);

// Encodes the text box's text in the page with the test passphrase and saves
// it as work/name.
async function encodeAndSave(page, algorithm, name) {
  await page.fill('#edtpw', kPassphrase);
  await pick(page, 'rgmethode', 0);
  await pick(page, 'rgalgo', algorithm);
  await press(page, '#btnpw');
  assert.equal(await takeMessage(page), null);
  const saved = await save(page);
  const file = path.join(work, name);
  writeFileSync(file, saved.bytes);
  return { file, suggested: saved.name };
}

// --force: a text of all 256 byte values does not read as text, which is right
// here. --raw-text: the page's files are Windows-1252 with CR LF, byte for byte.
const cliDecode = (file) =>
  runCli(['decode', '--force', '--raw-text', '--passphrase-file', path.join(work, 'pass.txt'), file]);
const cliEncode = (name, out, file) =>
  runCli(['encode', '-a', name, '--raw-text', '--passphrase-file', path.join(work, 'pass.txt'), '-o', out, file]);

async function state(page) {
  return page.evaluate(() => ({
    algorithm: [...document.querySelectorAll('#rgalgo input')].findIndex((i) => i.checked),
    method: [...document.querySelectorAll('#rgmethode input')].findIndex((i) => i.checked),
    algoEnabled: !document.getElementById('rgalgo').disabled,
    actionEnabled: !document.getElementById('btnpw').disabled,
    caption: document.getElementById('btnpw').textContent,
  }));
}

test('every algorithm: the page encodes what vestrane-cli decodes, and decodes what it encodes', async (t) => {
  const page = await openPage(t);
  const plainFile = path.join(work, 'plain.txt');
  const plainBytes = cp1252(kPlain.replaceAll('\n', '\r\n'));
  writeFileSync(plainFile, plainBytes);
  for (const { index, name } of kAlgorithms) {
    // Encoded in the page, saved, decoded by the command line.
    await setText(page, kPlain);
    const { file: vsn, suggested } = await encodeAndSave(page, index, `page-${name}.vsn`);
    if (index === 0) assert.equal(suggested, 'vestrane.vsn');
    assert.equal(runCli(['identify', vsn]).toString().trim().toLowerCase(), name === 'aes' ? 'rijndael' : name);
    assert.deepEqual(cliDecode(vsn), plainBytes, name);

    // Encoded by the command line, opened, identified and decoded in the page.
    const cliVsn = path.join(work, `cli-${name}.vsn`);
    cliEncode(name, cliVsn, plainFile);
    await press(page, '#sbclear');
    await pick(page, 'rgmethode', 0);
    await openFile(page, cliVsn);
    await press(page, '#sbcheck');
    assert.deepEqual(await state(page),
      { algorithm: index, method: 1, algoEnabled: true, actionEnabled: true, caption: '-D-E-c-o-d-e-' }, name);
    await press(page, '#btnpw');
    assert.equal(await takeMessage(page), null, name);
    assert.equal(await getText(page), kPlain, name);
  }
});

test('all 256 byte values survive open and save, and a round trip through vestrane-cli', async (t) => {
  const page = await openPage(t);
  const all = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
  const file = path.join(work, 'bytes.bin');
  writeFileSync(file, Buffer.concat([all, all]));
  // LF and a lone CR are line breaks; saved as CR LF.
  const crlf = (b) => Buffer.from([...b].flatMap((x) => (x === 10 || x === 13 ? [13, 10] : [x])));
  const expected = crlf(Buffer.concat([all, all]));

  await openFile(page, file);
  const saved = await save(page);
  assert.equal(saved.name, 'bytes.txt');
  assert.deepEqual(saved.bytes, expected);

  // Encoded in the page, decoded by the command line.
  assert.deepEqual(cliDecode((await encodeAndSave(page, 3, 'bytes-page.vsn')).file), expected);

  // Encoded by the command line, decoded in the page and saved.
  const cliVsn = path.join(work, 'bytes-cli.vsn');
  cliEncode('mars', cliVsn, file);
  await dropFile(page, cliVsn);
  await press(page, '#sbcheck');
  await press(page, '#btnpw');
  // Control characters in the result: the wrong-passphrase hint shows.
  assert.match(await takeMessage(page), /sieht nicht nach Text aus/);
  assert.deepEqual((await save(page)).bytes, expected);
  // Typed into afterwards, the text is saved as it now is.
  await page.focus('#Memo1');
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('neu ');
  assert.deepEqual((await save(page)).bytes, Buffer.concat([Buffer.from('neu '), expected]));
});

test('a text set in the text box of more than 100000 lines is saved whole, ASCII or not', async (t) => {
  const page = await openPage(t);
  for (const line of ['x', 'ä']) {
    const lines = Array.from({ length: 250001 }, (_, i) => `${line}${i}`);
    await setText(page, lines.join('\n'));
    assert.deepEqual((await save(page)).bytes, cp1252(lines.join('\r\n')), line);
  }
});

test('enabling rules, the empty passphrase, identification failure, and undo after a wrong passphrase', async (t) => {
  const page = await openPage(t);
  assert.deepEqual(await state(page),
    { algorithm: -1, method: -1, algoEnabled: false, actionEnabled: false, caption: '' });
  // Keyboard order: passphrase, method, (the disabled algorithms,) text, colour
  // scheme. In the text box Tab inserts a tab; Escape and then Tab leave it.
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.name);
  await page.focus('#edtpw');
  const order = [];
  for (const keys of [['Tab'], ['Tab'], ['Tab'], ['Escape', 'Tab']]) {
    for (const key of keys) await page.keyboard.press(key);
    order.push(await focused());
  }
  assert.deepEqual(order, ['rgmethode', 'Memo1', 'Memo1', 'rgcolor']);
  assert.equal(await getText(page), '\t');
  // With the focus the text box shows the browser's focus ring, as the other controls do.
  await page.focus('#Memo1');
  await page.waitForSelector('.cm-editor.cm-focused');
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.cm-editor')).outlineStyle), 'auto');
  await pick(page, 'rgmethode', 1);
  assert.deepEqual(await state(page),
    { algorithm: -1, method: 1, algoEnabled: true, actionEnabled: false, caption: '-D-E-c-o-d-e-' });

  // A plain text names no algorithm, nor one with a character Windows-1252
  // lacks; nothing changes.
  for (const text of ['nur ein Text\n', 'kein ✓ Kennzeichen\n']) {
    await setText(page, text);
    await press(page, '#sbcheck');
    assert.equal(await takeMessage(page), 'Kein bekannter Algorithmus!', text);
    assert.deepEqual(await state(page),
      { algorithm: -1, method: 1, algoEnabled: true, actionEnabled: false, caption: '-D-E-c-o-d-e-' }, text);
  }

  // The tag line ends at the window's line separators too (Twofish's here).
  await setText(page, 'Jey6VQkcAw==\u2028laQ=');
  await press(page, '#sbcheck');
  assert.equal(await takeMessage(page), null);
  assert.equal((await state(page)).algorithm, 1);

  // Encoding without a passphrase is announced and then done.
  await pick(page, 'rgalgo', 1);
  await pick(page, 'rgmethode', 0);
  const plain = 'Eine lange Zeile, damit die falsche Entschlüsselung sicher Steuerzeichen ergibt.';
  await setText(page, plain);
  await press(page, '#btnpw');
  assert.equal(await takeMessage(page), 'Der Text wird OHNE PASSWORT verschlüsselt!!!');
  await idle(page);
  const encoded = await getText(page);
  assert.equal(encoded.split('\n').length, 2);

  // A wrong passphrase gives the hint; Ctrl+Z brings the encoded text back.
  await pick(page, 'rgmethode', 1);
  await page.fill('#edtpw', 'falsch');
  await page.keyboard.press('Control+Enter');
  await idle(page);
  assert.match(await takeMessage(page), /falsches Passwort/);
  const misdecoded = await getText(page);
  assert.notEqual(misdecoded, encoded);
  // From the passphrase field, where the focus still is, and in the text box.
  assert.equal(await focused(), 'edtpw');
  await page.keyboard.press('Control+z');
  assert.equal(await getText(page), encoded);
  assert.equal(await page.inputValue('#edtpw'), 'falsch');
  // Once only: the text changed, Ctrl+Z there is the field's own again.
  await page.keyboard.press('Control+z');
  assert.equal(await getText(page), encoded);
  await page.focus('#Memo1');
  await page.keyboard.press('Control+y');
  assert.equal(await getText(page), misdecoded);
  await page.keyboard.press('Control+z');
  assert.equal(await getText(page), encoded);
  await page.keyboard.press('Control+Shift+Z');
  assert.equal(await getText(page), misdecoded);

  // Clear and open are one undo step each as well.
  const opened = path.join(work, 'undo-open.txt');
  writeFileSync(opened, cp1252('geöffnet\r\n'));
  await press(page, '#sbclear');
  await openFile(page, opened);
  assert.equal(await getText(page), 'geöffnet\n');
  await page.focus('#Memo1');
  await page.keyboard.press('Control+z');
  assert.equal(await getText(page), '');
  await page.keyboard.press('Control+z');
  assert.equal(await getText(page), misdecoded);
});

test('a file is read as UTF-8 when it is valid UTF-8 with a character beyond ASCII, otherwise as Windows-1252', async (t) => {
  const page = await openPage(t);
  const data = path.join(root, 'tests/data');
  const fixture = readFileSync(path.join(data, 'utf8_mode.txt'), 'utf8');
  const cases = [
    { bytes: readFileSync(path.join(data, 'utf8_mode.txt')), text: fixture },
    { bytes: Buffer.from('Straße\r\nzwei\rdrei\n', 'utf8'), text: 'Straße\nzwei\ndrei\n' },
    { bytes: Buffer.from('\ufeff✓ 😀', 'utf8'), text: '✓ 😀' },
    { bytes: Buffer.from('caf\xe9 \xc3\xa9', 'latin1'), text: 'café Ã©' },
    { bytes: Buffer.from('\x80 \xc3', 'latin1'), text: '€ Ã' },
    { bytes: Buffer.from('nur ASCII\r\n'), text: 'nur ASCII\n' },
    { bytes: Buffer.alloc(0), text: '' },
  ];
  // Many lines; and a character of two UTF-16 code units where the page's
  // steps of 4 Mi characters split the text.
  const many = Array.from({ length: 250001 }, (_, i) => `ä${i}`).join('\n');
  cases.push({ bytes: Buffer.from(many.replace(/\n/g, '\r\n'), 'utf8'), text: many });
  const split = `ä${'x'.repeat(4 * 1024 * 1024 - 2)}😀\nEnde`;
  cases.push({ bytes: Buffer.from(split, 'utf8'), text: split });
  for (const [i, { bytes, text }] of cases.entries()) {
    const file = path.join(work, `open-${i}.txt`);
    writeFileSync(file, bytes);
    await openFile(page, file);
    assert.equal(await getText(page), text, `case ${i}`);
  }
  // Saved as Windows-1252 with CR LF; the fixture's encrypted form (its
  // Windows-1252 bytes) decodes to the same characters.
  await openFile(page, path.join(data, 'utf8_mode.txt'));
  assert.deepEqual((await save(page)).bytes, cp1252(fixture.replace(/\n/g, '\r\n')));
  await openFile(page, path.join(data, 'utf8_mode.vsn'));
  await page.fill('#edtpw', 'Fixture-Passphrase');
  await press(page, '#sbcheck');
  await press(page, '#btnpw');
  assert.equal(await takeMessage(page), null);
  assert.equal(await getText(page), fixture);
});

test('characters without a Windows-1252 byte are refused and nothing changes', async (t) => {
  const page = await openPage(t);
  await pick(page, 'rgmethode', 0);
  await pick(page, 'rgalgo', 0);
  const cases = [
    { text: 'gut\nzwei ✓ drei', pass: 'pw', button: '#btnpw',
      message: 'Der Text enthält in Zeile 2 das Zeichen „✓“ (U+2713), das Windows-1252 nicht darstellen kann. ' +
        'Es wurde nichts verändert.' },
    { text: 'a\n\n😀', pass: 'pw', button: '#btnpw',
      message: 'Der Text enthält in Zeile 3 das Zeichen „😀“ (U+1F600), das Windows-1252 nicht darstellen kann. ' +
        'Es wurde nichts verändert.' },
    // The window's line separators break lines too; the line counts on past
    // the page's pieces of 100000 lines.
    { text: 'a\u2028b\u2029c ✓', pass: 'pw', button: '#btnpw',
      message: 'Der Text enthält in Zeile 3 das Zeichen „✓“ (U+2713), das Windows-1252 nicht darstellen kann. ' +
        'Es wurde nichts verändert.' },
    { text: 'x\n'.repeat(150000) + '✓', pass: 'pw', button: '#btnpw',
      message: 'Der Text enthält in Zeile 150001 das Zeichen „✓“ (U+2713), das Windows-1252 nicht darstellen kann. ' +
        'Es wurde nichts verändert.' },
    { text: 'gut', pass: 'Ωmega', button: '#btnpw',
      message: 'Das Passwort enthält das Zeichen „Ω“ (U+03A9), das Windows-1252 nicht darstellen kann. ' +
        'Es wurde nichts verändert.' },
    { text: 'x\u0100', pass: '', button: '#sbclose',
      message: 'Der Text enthält in Zeile 1 das Zeichen „Ā“ (U+0100), das Windows-1252 nicht darstellen kann. ' +
        'Der Text wurde nicht gespeichert.' },
  ];
  let downloads = 0;
  page.on('download', () => ++downloads);
  for (const { text, pass, button, message } of cases) {
    await setText(page, text);
    await page.fill('#edtpw', pass);
    await press(page, button);
    assert.equal(await takeMessage(page), message);
    assert.equal(await getText(page), text);
  }
  assert.equal(downloads, 0);
  // The worker keeps no text for a run that a refusal stopped.
  assert.equal(await page.evaluate(() => Form1.engine.request('run', { passphrase: 'pw', method: 0, algorithm: 0 })
    .then(() => 'ran', (error) => error.message)), 'no checked text');
});

test('a long run shows its progress, cancels, and leaves the text unchanged', async (t) => {
  const page = await openPage(t);
  // About 24 MB in 240,000 lines.
  await page.evaluate(() => {
    const line = 'Zeile mit ein paar Wörtern, damit der Lauf dauert: 0123456789 abcdefghijklmnopqrstuvwxyz ÄÖÜ';
    document.getElementById('Memo1').value = Array(240000).fill(line).join('\n');
  });
  const before = await page.evaluate(() => document.getElementById('Memo1').value.length);
  await page.fill('#edtpw', kPassphrase);
  await pick(page, 'rgmethode', 0);
  await pick(page, 'rgalgo', 2);
  await page.click('#btnpw');
  await page.waitForFunction(() => document.getElementById('ProgressDialog').open);
  assert.equal(await page.textContent('#ProgressText'), 'Der Text wird verschlüsselt …');
  await page.waitForFunction(() => document.getElementById('ProgressBar').value > 0);
  // The page stays responsive while the worker runs.
  assert.equal(await page.evaluate(() => 6 * 7), 42);
  await page.click('#ProgressCancel');
  await page.waitForFunction(() => !document.getElementById('ProgressDialog').open);
  await idle(page);
  assert.equal(await takeMessage(page), null);
  assert.equal(await page.evaluate(() => document.getElementById('Memo1').value.length), before);

  // The fresh worker runs the next request.
  await setText(page, 'kurz');
  await press(page, '#btnpw');
  assert.equal((await getText(page)).split('\n').length, 2);
});

test('the colour scheme changes the texts of the controls only', async (t) => {
  const page = await openPage(t);
  const colours = () => page.evaluate(() => Object.fromEntries(['sbinfo', 'edtpw', 'rgmethode', 'lblversion', 'Memo1']
    .map((id) => [id, getComputedStyle(document.getElementById(id)).color])));
  const lime = 'rgb(0, 255, 0)';
  const white = 'rgb(255, 255, 255)';
  const maroon = 'rgb(128, 0, 0)';
  assert.deepEqual(await colours(), { sbinfo: lime, edtpw: white, rgmethode: lime, lblversion: lime, Memo1: maroon });
  await pick(page, 'rgcolor', 0);
  assert.deepEqual(await colours(), { sbinfo: white, edtpw: white, rgmethode: white, lblversion: white, Memo1: maroon });
  await pick(page, 'rgcolor', 1);
  assert.deepEqual(await colours(), { sbinfo: lime, edtpw: lime, rgmethode: lime, lblversion: lime, Memo1: maroon });
});

test('the info window keeps its page between openings and shows the version', async (t) => {
  const page = await openPage(t);
  await page.click('#sbinfo');
  assert.equal(await page.textContent('#Form2-lblversion'), await page.textContent('#lblversion'));
  assert.ok(await page.isVisible('#TabSheet1'));
  await page.click('#PageControl1 [aria-controls=TabSheet3]');
  await page.click('#SpeedButton1');
  await page.click('#sbinfo');
  assert.ok(await page.isVisible('#TabSheet3'));
  assert.ok(!(await page.isVisible('#TabSheet1')));
  assert.ok(await page.evaluate(() => document.getElementById('Form2-Memo2').readOnly));
});

test('served by a static web server, the page works the same', async (t) => {
  const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript' };
  const server = createServer((request, response) => {
    try {
      const name = path.basename(new URL(request.url, 'http://localhost').pathname);
      const body = readFileSync(path.join(site, name));
      response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const page = await openPage(t, `http://127.0.0.1:${server.address().port}/index.html`);
  await setText(page, kPlain);
  const { file } = await encodeAndSave(page, 2, 'served.vsn');
  assert.deepEqual(cliDecode(file), cp1252(kPlain.replaceAll('\n', '\r\n')));
});

test('the page\'s policy refuses every connection', async (t) => {
  const page = await openPage(t);
  const outcome = await page.evaluate(async () => {
    const attempts = [
      () => fetch('data:text/plain,x'),
      () => fetch('http://127.0.0.1:9/'),
      () => new Promise((resolve, reject) => {
        const socket = new WebSocket('ws://127.0.0.1:9/');
        socket.onopen = resolve;
        socket.onerror = reject;
      }),
    ];
    const results = [];
    for (const attempt of attempts) {
      try {
        await attempt();
        results.push('connected');
      } catch {
        results.push('refused');
      }
    }
    return results;
  });
  assert.deepEqual(outcome, ['refused', 'refused', 'refused']);
});

test('a text of a million short lines: open, run, undo and save keep the page drawing; cancel changes nothing', async (t) => {
  const page = await openPage(t);
  // 1.2 million lines of 16 to 24 characters, about 24 MB.
  const lines = Array.from({ length: 1200000 }, (_, i) => `Zeile ${i} äöü ${'x'.repeat(i % 9)}`);
  const file = path.join(work, 'lines.txt');
  writeFileSync(file, cp1252(lines.join('\r\n')));
  // The longest time between two frames while body runs.
  const longestFrameGap = async (body) => {
    await page.evaluate(() => {
      window.frameGap = { longest: 0, last: performance.now(), on: true };
      const frame = (now) => {
        const g = window.frameGap;
        g.longest = Math.max(g.longest, now - g.last);
        g.last = now;
        if (g.on) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await body();
    // Two more frames: the change drawn.
    return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
      window.frameGap.on = false;
      resolve(window.frameGap.longest);
    }))));
  };
  const textSize = () => page.evaluate(() => {
    const doc = VestraneEditor.EditorView.findFromDOM(document.querySelector('.cm-editor')).state.doc;
    return [doc.lines, doc.length];
  });
  const gaps = {};
  gaps.open = await longestFrameGap(() => openFile(page, file));
  assert.deepEqual(await textSize(), [lines.length, lines.join('\n').length]);

  await page.fill('#edtpw', kPassphrase);
  await pick(page, 'rgmethode', 0);
  await pick(page, 'rgalgo', 3);
  // Cancelled: the progress dialog shows, and the text stays as it was.
  await page.click('#btnpw');
  await page.waitForFunction(() => document.getElementById('ProgressDialog').open);
  await page.click('#ProgressCancel');
  await idle(page);
  assert.deepEqual(await textSize(), [lines.length, lines.join('\n').length]);

  gaps.run = await longestFrameGap(() => press(page, '#btnpw'));
  assert.equal(await takeMessage(page), null);
  assert.equal((await textSize())[0], lines.length + 1);
  let saved;
  gaps.save = await longestFrameGap(async () => { saved = await save(page); });
  await page.focus('#Memo1');
  gaps.undo = await longestFrameGap(() => page.keyboard.press('Control+z'));
  assert.deepEqual(await textSize(), [lines.length, lines.join('\n').length]);
  for (const [step, gap] of Object.entries(gaps)) assert.ok(gap < 200, `${step}: ${gap} ms without a frame`);
  // The saved text: the tag line and one line for each line, CR LF between them.
  assert.equal(saved.bytes.toString('latin1').split('\r\n').length, lines.length + 1);
});
