// The engine's speed in the browser: in a worker of the page in headless
// Chromium, one run of the engine (the text read into a document, encoded,
// written out) per cipher on 200,000 lines of 0 to 160 printable ASCII bytes,
// the text build/bench/bench_portable encodes natively. Prints MB/s of plain
// text, the best of REPS runs (default 5). Where the native benchmark is built
// (NATIVE, default build/bench/bench_portable), it runs in turn with the page,
// ROUNDS times (default 3), on its portable kernels, and the table gives the
// page's speed as a share of the native one; the best of each side counts.
// Pin both to one core: taskset -c N node bench/bench.mjs.
//
// node bench/bench.mjs [SITE]   (SITE: the built page, default build-web/web/site)
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.argv[2] || process.env.VESTRANE_SITE || path.join(root, 'build-web/web/site'));
const reps = Number(process.env.REPS || 5);
const rounds = Number(process.env.ROUNDS || 3);
const native = path.resolve(process.env.NATIVE || path.join(root, 'build/bench/bench_portable'));

// Runs in the worker, after the core's script.
function benchWorker(VestraneCore, reps) {
  VestraneCore().then((core) => {
    // The generator of bench/bench_portable.cpp.
    let state = 20061;
    const next = () => {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      return state >>> 16;
    };
    const bytes = [];
    let plain = 0;
    for (let i = 0; i < 200000; ++i) {
      const length = next() % 161;
      for (let k = 0; k < length; ++k) bytes.push(32 + (next() % 95));
      bytes.push(13, 10);
      plain += length;
    }
    const text = core._vsn_alloc(bytes.length);
    core.HEAPU8.set(bytes, text);
    const passBytes = new TextEncoder().encode('Benchmark-Passwort');
    const pass = core._vsn_alloc(passBytes.length);
    core.HEAPU8.set(passBytes, pass);
    const names = ['Blowfish', 'Twofish', 'Serpent', 'Rijndael', 'Mars'];
    const results = [];
    for (let algorithm = 0; algorithm < 5; ++algorithm) {
      let best = Infinity;
      for (let r = 0; r < reps; ++r) {
        const start = performance.now();
        if (core._vsn_run(0, algorithm, pass, passBytes.length, text, bytes.length) !== 0) throw new Error('run failed');
        best = Math.min(best, performance.now() - start);
        core._vsn_clear_result();
      }
      results.push({ cipher: names[algorithm], mbps: plain / (best / 1000) / 1e6 });
    }
    postMessage(results);
  });
}

// MB/s per cipher of the native portable kernels, one run of the benchmark.
function nativeRun() {
  const json = execFileSync(native, ['--benchmark_filter=portable:1', '--benchmark_format=json'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  return JSON.parse(json).benchmarks.map((b) => b.bytes_per_second / 1e6);
}

const executablePath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();
const browser = await chromium.launch({ executablePath, args: (process.env.CHROMIUM_ARGS || '').split(' ').filter(Boolean) });
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
  await page.waitForSelector('body[data-ready=true]');
  const pageRun = () => page.evaluate(([body, reps]) => new Promise((resolve, reject) => {
    const source = `(${body})(${self.VestraneCoreSource}, ${reps});`;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    worker.onmessage = (event) => { worker.terminate(); resolve(event.data); };
    worker.onerror = (event) => reject(new Error(event.message));
  }), [benchWorker.toString(), reps]);
  const withNative = existsSync(native);
  let best = null;
  let bestNative = null;
  for (let round = 0; round < (withNative ? rounds : 1); ++round) {
    const results = await pageRun();
    best = best ? best.map((b, i) => ({ ...b, mbps: Math.max(b.mbps, results[i].mbps) })) : results;
    if (withNative) {
      const speeds = nativeRun();
      bestNative = bestNative ? bestNative.map((b, i) => Math.max(b, speeds[i])) : speeds;
    }
  }
  const version = browser.version();
  console.log(`Chromium ${version}, one worker, encode, 200,000 lines of 0 to 160 bytes, best of ${reps}` +
              (withNative ? ` in each of ${rounds} rounds, in turn with ${path.relative(root, native)}:` : ':'));
  console.log(withNative ? 'cipher        page  native  page/native (MB/s)' : 'cipher        page (MB/s)');
  best.forEach(({ cipher, mbps }, i) => {
    const row = `${cipher.padEnd(10)} ${mbps.toFixed(1).padStart(7)}`;
    console.log(withNative ? `${row} ${bestNative[i].toFixed(1).padStart(7)}  ${(mbps / bestNative[i]).toFixed(2).padStart(6)}` : row);
  });
} finally {
  await browser.close();
}
