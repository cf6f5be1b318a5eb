// Opens a gallery page in the headless browser the browser tests use and
// prints how long it took: to the load event, and until the images in the
// first screenful are decoded.
//   node open_page.mjs PAGE.html [ROUNDS]
import {pathToFileURL} from 'node:url';

import {findBrowser, launchBrowser} from '../../tests/browser/browser.mjs';

const [file, roundsText = '3'] = process.argv.slice(2);
const executable = findBrowser();
if (!executable) {
  console.error('open_page: no headless browser (install chromium-headless-shell or set TESSEL_BROWSER)');
  process.exit(1);
}
const session = await launchBrowser(executable);
const loads = [];
const screenfuls = [];
try {
  for (let round = 0; round < Number(roundsText); ++round) {
    const page = await session.browser.newPage();
    const started = performance.now();
    await page.goto(pathToFileURL(file).href, {waitUntil: 'load', timeout: 120000});
    loads.push(performance.now() - started);
    await page.evaluate(async () => {
      const inView = [...document.images].filter(img => {
        const box = img.getBoundingClientRect();
        return box.bottom > 0 && box.top < innerHeight && img.getAttribute('src');
      });
      await Promise.all(inView.map(img => img.decode()));
    });
    screenfuls.push(performance.now() - started);
    await page.close();
  }
} finally {
  await session.close();
}
const median = list => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
console.log(`browser: ${session.version}`);
console.log(`load event: ${median(loads).toFixed(0)} ms, first screenful decoded: ${median(screenfuls).toFixed(0)} ms ` +
            `(median of ${loads.length})`);
