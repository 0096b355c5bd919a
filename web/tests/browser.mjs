// The browser tests' fixture: headless Chromium, a fresh page per test that
// must make no request beyond its own files, and the page's controls as a
// user works them.
//
// VESTRANE_SITE: the built page (default build-web/web/site);
// VESTRANE_CLI: the native vestrane-cli (default build/src/cli/vestrane-cli);
// CHROMIUM: the browser (default: chromium on PATH).
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = path.resolve(process.env.VESTRANE_SITE || path.join(root, 'build-web/web/site'));
export const cli = path.resolve(process.env.VESTRANE_CLI || path.join(root, 'build/src/cli/vestrane-cli'));
export const pageUrl = pathToFileURL(path.join(site, 'index.html')).href;

// The browser, and a folder for the test's files, for every test of the file
// that imports this module.
export let browser;
export const work = mkdtempSync(path.join(tmpdir(), 'vestrane-web-'));

before(async () => {
  const executablePath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();
  browser = await chromium.launch({ executablePath });
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

// Windows-1252 bytes of a text (every character must have one).
export function cp1252(text) {
  const high = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ';
  return Buffer.from([...text].map((c) => {
    const code = c.codePointAt(0);
    if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) return code;
    const i = high.indexOf(c);
    assert.ok(i >= 0, `no Windows-1252 byte for ${c}`);
    return 0x80 + i;
  }));
}

export function runCli(args) {
  return execFileSync(cli, args, { stdio: ['ignore', 'pipe', 'pipe'] });
}

// A fresh page (options: those of a browser context, such as the viewport);
// on close, every request it made must have been for the page's own files
// (or its worker's Blob URL), and it must have stored nothing.
export async function openPage(t, url = pageUrl, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  context.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // The page's own code keeps to its policy (connections are tried on purpose).
  page.on('console', (message) => {
    if (/Content Security Policy/.test(message.text()) && !/connect-src|Refused to connect/.test(message.text())) errors.push(message.text());
  });
  await page.goto(url);
  await page.waitForSelector('body[data-ready=true]');
  t.after(async () => {
    const stored = await page.evaluate(async () => ({
      local: localStorage.length,
      session: sessionStorage.length,
      databases: (await indexedDB.databases()).length,
      caches: self.caches ? (await caches.keys()).length : 0,
      cookie: document.cookie,
    }));
    assert.deepEqual(stored, { local: 0, session: 0, databases: 0, caches: 0, cookie: '' }, 'what the page stored');
    assert.deepEqual((await context.storageState()).cookies, [], 'cookies');
    await context.close();
    const origin = new URL(url).origin;
    const siteUrl = url.slice(0, url.lastIndexOf('/') + 1);
    const blobUrl = `blob:${origin === 'null' ? 'null' : origin}/`;
    const foreign = requests.filter((r) => !r.startsWith(siteUrl) && !r.startsWith(blobUrl));
    assert.deepEqual(foreign, [], 'requests that leave the page');
    assert.deepEqual(errors, [], 'errors in the page');
  });
  return page;
}

// Waits until the handler that runs has ended or shows a message or a question.
export const idle = (page) =>
  page.waitForFunction(() =>
    document.getElementById('Form1').getAttribute('aria-busy') !== 'true' ||
    document.querySelector('#MessageBox[open], #QuestionBox[open]') !== null);

// Clicks a control and waits until its handler has ended or shows a message.
export async function press(page, selector) {
  await page.click(selector);
  await idle(page);
}

export async function pick(page, group, index) {
  await page.click(`#${group} label:nth-of-type(${index + 1})`);
}

// The open message's text after pressing OK, or null when none is open.
export async function takeMessage(page) {
  if (!(await page.evaluate(() => document.getElementById('MessageBox').open))) return null;
  const text = await page.textContent('#MessageText');
  await page.click('#MessageOk');
  await idle(page);
  return text;
}

export const setText = (page, text) => page.evaluate((value) => { document.getElementById('Memo1').value = value; }, text);
export const getText = (page) => page.evaluate(() => document.getElementById('Memo1').value);

export async function save(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#sbclose')]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

export async function openFile(page, file) {
  await page.setInputFiles('#OpenDialog1', file);
  await page.waitForFunction(() => document.getElementById('Form1').getAttribute('aria-busy') !== 'true');
}

// Drops a file onto the text box, as from a file manager.
export async function dropFile(page, file) {
  await page.evaluate(([name, bytes]) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], name));
    document.getElementById('Memo1').dispatchEvent(
      new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, [path.basename(file), [...readFileSync(file)]]);
  await page.waitForFunction(() => document.getElementById('Form1').getAttribute('aria-busy') !== 'true');
}
