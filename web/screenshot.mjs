// Writes docs/screenshot-web.png and, on a phone's screen of 390 x 844,
// docs/screenshot-web-phone.png: the page in headless Chromium with the
// sample text of the window's screenshot, encode and AES chosen.
//
// node web/screenshot.mjs [SITE]   (SITE: the built page, default build-web/web/site)
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/web/site'));
const executablePath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();
const browser = await chromium.launch({ executablePath });
const shots = [
  { file: 'docs/screenshot-web.png', options: { viewport: { width: 729, height: 433 } } },
  { file: 'docs/screenshot-web-phone.png', options: { viewport: { width: 390, height: 844 }, isMobile: true } },
];
try {
  for (const { file, options } of shots) {
    const page = await browser.newPage(options);
    await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
    await page.waitForSelector('body[data-ready=true]');
    await page.addStyleTag({ content: 'body { padding: 0 !important; }' }).catch(() => {});
    await page.fill('#Memo1', [
      'Liebe Grüße aus Vestrane!',
      '',
      'Jede Zeile dieses Textes wird für sich verschlüsselt,',
      'mit einem Schlüssel aus dem SHA-512 des Passworts.',
      '',
      '1. Methode wählen: -E-N-c-o-d-e- oder -D-E-c-o-d-e-',
      '2. Algorithmus wählen',
      '3. Passwort eingeben und den Knopf links unten drücken',
      '',
    ].join('\n'));
    await page.fill('#edtpw', 'geheim');
    await page.click('#rgmethode label:nth-of-type(1)');
    await page.click('#rgalgo label:nth-of-type(4)');
    await page.locator('#Form1').screenshot({ path: path.join(root, file) });
    await page.close();
  }
} finally {
  await browser.close();
}
