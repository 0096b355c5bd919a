// The page with large texts in headless Chromium.
//
// Click to done: for each cipher, a text of 10 MB in short lines is encoded,
// and the result decoded, by a click on the action button; the time from the
// click until the page is idle again and has drawn the result, against the
// time the engine itself takes for the same run in a worker (vsn_run on the
// text's bytes). Best of REPS (default 3) each.
//
// Memory: a fresh browser opens a file of 50 MB in short lines and encodes it
// with AES; the peak, while it does, of the memory of all the browser's
// processes added up (proportional set sizes, so shared pages count once;
// resident sizes, which count them in every process, beside it).
//
// node bench/large.mjs [SITE]   (SITE: the built page, default build-web/web/site)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.argv[2] || process.env.VESTRANE_SITE || path.join(root, 'build-web/web/site'));
const reps = Number(process.env.REPS || 3);
const executablePath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();
const names = ['Blowfish', 'Twofish', 'Serpent', 'Rijndael', 'Mars'];
// Strong enough that the page does not ask about it.
const kPassphrase = 'Bench-Passwort: 7 grüne Vorhängeschlösser!';

// Lines of 0 to 40 printable ASCII characters, "\n" between them, about
// `size` characters in all.
function shortLines(size) {
  let state = 20061;
  const next = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state >>> 16;
  };
  const lines = [];
  let total = 0;
  while (total < size) {
    let line = '';
    for (let k = next() % 41; k > 0; --k) line += String.fromCharCode(32 + (next() % 95));
    lines.push(line);
    total += line.length + 1;
  }
  return lines.join('\n');
}

// In a worker of its own: the engine's time for encoding the text's bytes
// and for decoding the result, per cipher, best of reps.
function engineWorker(VestraneCore, text, passphrase, reps) {
  VestraneCore().then((core) => {
    const put = (bytes) => {
      const at = core._vsn_alloc(bytes.length);
      core.HEAPU8.set(bytes, at);
      return [at, bytes.length];
    };
    const [textAt, textSize] = put(new TextEncoder().encode(text.replaceAll('\n', '\r\n')));  // ASCII
    const [passAt, passSize] = put(new TextEncoder().encode(passphrase));
    const best = (body) => {
      let ms = Infinity;
      for (let r = 0; r < reps; ++r) {
        const start = performance.now();
        if (body() !== 0) throw new Error('run failed');
        ms = Math.min(ms, performance.now() - start);
      }
      return ms;
    };
    const results = [];
    for (let algorithm = 0; algorithm < 5; ++algorithm) {
      const encode = best(() => core._vsn_run(0, algorithm, passAt, passSize, textAt, textSize));
      const size = core._vsn_result_size();
      const encoded = core._vsn_take_result();
      const decode = best(() => core._vsn_run(1, algorithm, passAt, passSize, encoded, size));
      core._vsn_free(encoded, size);
      results.push({ encode, decode });
    }
    postMessage(results);
  });
}

async function newPage(browser) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
  await page.waitForSelector('body[data-ready=true]');
  return page;
}

// Clicks the action button; the milliseconds until the page is idle and has
// drawn two frames.
const clickToDone = (page) => page.evaluate(() => new Promise((resolve) => {
  const form = document.getElementById('Form1');
  const start = performance.now();
  const observer = new MutationObserver(() => {
    if (form.getAttribute('aria-busy') === 'true') return;
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
  });
  observer.observe(form, { attributes: true, attributeFilter: ['aria-busy'] });
  document.getElementById('btnpw').click();
}));

async function clickToDoneTable(browser) {
  const text = shortLines(10e6);
  const page = await newPage(browser);
  const engine = await page.evaluate(([body, text, passphrase, reps]) => new Promise((resolve, reject) => {
    const source = `(${body})(${self.VestraneCoreSource}, ${JSON.stringify(text)}, ${JSON.stringify(passphrase)}, ${reps});`;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    worker.onmessage = (event) => { worker.terminate(); resolve(event.data); };
    worker.onerror = (event) => reject(new Error(event.message));
  }), [engineWorker.toString(), text, kPassphrase, reps]);
  await page.fill('#edtpw', kPassphrase);
  const lines = text.split('\n').length;
  console.log(`Click to done against the engine's own time, ${(text.length / 1e6).toFixed(1)} MB in ${lines} lines ` +
              `of 0 to 40 characters, best of ${reps} (ms):`);
  console.log('cipher      encode: page engine ratio   decode: page engine ratio');
  for (let algorithm = 0; algorithm < 5; ++algorithm) {
    await page.click(`#rgmethode label:nth-of-type(1)`);
    await page.click(`#rgalgo label:nth-of-type(${algorithm + 1})`);
    const times = { encode: Infinity, decode: Infinity };
    for (let r = 0; r < reps; ++r) {
      await page.evaluate((value) => { document.getElementById('Memo1').value = value; }, text);
      await page.click(`#rgmethode label:nth-of-type(1)`);
      times.encode = Math.min(times.encode, await clickToDone(page));
      await page.click(`#rgmethode label:nth-of-type(2)`);
      times.decode = Math.min(times.decode, await clickToDone(page));
    }
    const cell = (op) => `${times[op].toFixed(0).padStart(12)} ${engine[algorithm][op].toFixed(0).padStart(6)} ` +
                         `${(times[op] / engine[algorithm][op]).toFixed(2).padStart(5)}`;
    console.log(`${names[algorithm].padEnd(10)} ${cell('encode')}  ${cell('decode')}`);
  }
  await page.close();
}

// The processes under this one (the browser and its helpers).
function descendants() {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* ended meanwhile */ }
  }
  const found = new Set([process.pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) {
      if (!found.has(pid) && found.has(parent)) { found.add(pid); grown = true; }
    }
  }
  found.delete(process.pid);
  return [...found];
}

// Memory of the browser's processes now, in bytes: proportional and resident.
function memoryNow() {
  let pss = 0;
  let rss = 0;
  for (const pid of descendants()) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) * 1024;
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]) * 1024;
    } catch { /* ended meanwhile */ }
  }
  return { pss, rss };
}

async function memoryPeak() {
  const work = mkdtempSync(path.join(tmpdir(), 'vestrane-bench-'));
  try {
    const file = path.join(work, 'large.txt');
    const text = shortLines(50e6);
    writeFileSync(file, text.replaceAll('\n', '\r\n'));
    const browser = await chromium.launch({ executablePath });
    try {
      const page = await newPage(browser);
      const before = memoryNow();
      const peak = { pss: 0, rss: 0 };
      const sampler = setInterval(() => {
        const now = memoryNow();
        peak.pss = Math.max(peak.pss, now.pss);
        peak.rss = Math.max(peak.rss, now.rss);
      }, 50);
      const idle = () => page.waitForFunction(
        () => document.getElementById('Form1').getAttribute('aria-busy') !== 'true', null, { timeout: 0 });
      const start = performance.now();
      await page.setInputFiles('#OpenDialog1', file);
      await idle();
      const opened = performance.now();
      const peakOpen = { ...peak };
      const afterOpen = memoryNow();
      await page.fill('#edtpw', kPassphrase);
      await page.click('#rgmethode label:nth-of-type(1)');
      await page.click('#rgalgo label:nth-of-type(4)');
      await page.click('#btnpw');
      await idle();
      const encoded = performance.now();
      clearInterval(sampler);
      const after = memoryNow();
      const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
      console.log(`Open and encode (AES) of ${(text.length / 1e6).toFixed(0)} MB in ${text.split('\n').length} lines: ` +
                  `open ${((opened - start) / 1000).toFixed(1)} s, encode ${((encoded - opened) / 1000).toFixed(1)} s.`);
      console.log(`All the browser's processes, proportional set sizes (resident sizes, which count shared pages ` +
                  `in each process): before ${mib(before.pss)}, peak while opening ${mib(peakOpen.pss)}, ` +
                  `after the open ${mib(afterOpen.pss)}, peak ${mib(peak.pss)} (${mib(peak.rss)}), after ${mib(after.pss)}.`);
    } finally {
      await browser.close();
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const browser = await chromium.launch({ executablePath });
try {
  console.log(`Chromium ${browser.version()}`);
  await clickToDoneTable(browser);
} finally {
  await browser.close();
}
await memoryPeak();
