// Opens a gallery page in the headless browser the browser tests use and
// prints how long it took: until the first screenful of the view it opens
// on (the overview's entries or the cards) shows its images, and until the
// whole page has arrived (the load event).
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
const screenfuls = [];
const loads = [];
try {
  for (let round = 0; round < Number(roundsText); ++round) {
    const page = await session.browser.newPage();
    page.setDefaultTimeout(300000);
    const started = performance.now();
    const navigation = page.goto(pathToFileURL(file).href, {waitUntil: 'load', timeout: 300000});
    // The first screenful: the entries in view have their images, all loaded.
    await page.waitForFunction(() => {
      if (!location.href.startsWith('file:')) return false;
      const view = document.querySelector('section.view[data-active=true]');
      const inView = [...(view ? view.querySelectorAll(':scope .thumb, :scope .card') : [])]
        .filter(entry => entry.getBoundingClientRect().top < innerHeight);
      return inView.length > 0 && inView.every(entry => entry.classList.contains('failed') ||
        (entry.querySelector('img') && [...entry.querySelectorAll('img')].every(img => img.complete)));
    }, {polling: 50});
    screenfuls.push(performance.now() - started);
    await navigation;
    loads.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart));
    await page.close();
  }
} finally {
  await session.close();
}
const median = list => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
console.log(`browser: ${session.version}`);
console.log(`first screenful shown: ${median(screenfuls).toFixed(0)} ms; whole page arrived (load event): ` +
            `${median(loads).toFixed(0)} ms (median of ${loads.length})`);
