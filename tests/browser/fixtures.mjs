// Icons the browser tests show, made with icontool from the example icons'
// images: a drawer whose icons stand at known places, and a hostile icon.
import {execFileSync} from 'node:child_process';
import {copyFileSync, mkdirSync, readdirSync, writeFileSync} from 'node:fs';
import {deflateSync} from 'node:zlib';
import {join} from 'node:path';

export const kHostile = {
  // A file name that would close an attribute and open an element.
  name: '"><img src=x onerror=alert(2)>',
  toolTypes: [
    '<img src=x onerror=alert(1)>',
    '</script><script>alert(3)</script>',
    '" onmouseover="alert(4)" x="',
    "' autofocus onfocus='alert(5)",
  ],
  defaultTool: '</style><svg onload=alert(6)>',
  toolWindow: '<!-- <b>not a comment</b>',
};

// The drawer: icons at stored positions, two without one (laid out after
// the others in name order), and the example Drawer as its drawer icon
// (window 320 x 200, scrolled 5, 7).
export const kDrawerIcons = [
  {name: 'Alpha', png: 'Tool.png', position: [20, 30]},
  {name: 'Beta', png: 'Project.png', position: [150, 40]},
  {name: 'Gamma', png: 'TwoImage.png', selected: 'TwoImage-selected.png', position: [60, 100]},
  {name: 'Zeta', png: 'Tool.png'},
  {name: 'Delta', png: 'Project.png'},
];
export const kDrawerScroll = [5, 7];
export const kDrawerBox = [60, 40, 320, 200];

export function tool(icontool, args, options = {}) {
  return execFileSync(icontool, args, {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options});
}

export function exampleIcons(examples) {
  return readdirSync(examples).filter(name => name.endsWith('.info')).sort().map(name => join(examples, name));
}

/** Makes the drawer under work/; returns its directory. */
export function makeDrawer(icontool, examples, work) {
  const directory = join(work, 'Box');
  mkdirSync(directory, {recursive: true});
  copyFileSync(join(examples, 'Drawer.info'), join(work, 'Box.info'));
  for (const icon of kDrawerIcons) {
    const args = ['create', join(directory, icon.name), '--image', join(examples, 'png', icon.png)];
    if (icon.selected) args.push('--selected', join(examples, 'png', icon.selected));
    if (icon.position) args.push('--position', icon.position.join(','));
    tool(icontool, args);
  }
  return directory;
}

/** Makes the hostile icon under work/; returns its name. */
export function makeHostile(icontool, examples, work) {
  const directory = join(work, 'hostile');
  mkdirSync(directory, {recursive: true});
  const name = join(directory, kHostile.name);
  const args = ['create', name, '--image', join(examples, 'png', 'Project.png'),
                '--default-tool', kHostile.defaultTool, '--tool-window', kHostile.toolWindow];
  for (const entry of kHostile.toolTypes) args.push('--tooltype', entry);
  tool(icontool, args);
  return name;
}

/** A width x height RGBA PNG whose pixel (x, y) is colour(x, y) = [r, g, b, a]. */
export function makePng(width, height, colour) {
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    let crc = 0xffffffff;
    for (let i = 4; i < 8 + data.length; ++i) crc = crcTable[(crc ^ out[i]) & 0xff] ^ (crc >>> 8);
    out.writeUInt32BE((crc ^ 0xffffffff) >>> 0, 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows.set(colour(x, y), y * (1 + width * 4) + 1 + x * 4);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

/** A repeatable stream of bytes, so that pictures look like noise but are the same each run. */
export function noise(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state & 0xff;
  };
}

// The overview's batch: many 48-pixel icons and one of 8 pixels, with
// names long enough to be cut, enough of them for the overview to come
// first.
export const kOverviewCount = 120;

/** Makes the overview's batch under work/; returns its directory. */
export function makeOverviewBatch(icontool, work) {
  const directory = join(work, 'Many');
  mkdirSync(directory, {recursive: true});
  const small = join(work, 'small.png');
  const tiny = join(work, 'tiny.png');
  writeFileSync(small, makePng(48, 48, (x, y) => [x * 5, y * 5, 128, 255]));
  writeFileSync(tiny, makePng(8, 8, (x, y) => [255, x * 30, y * 30, 255]));
  for (let i = 0; i < kOverviewCount; ++i) {
    const name = `${String(i).padStart(3, '0')} a rather long name for an icon`;
    tool(icontool, ['create', join(directory, name), '--image', i === 7 ? tiny : small,
                    '--type', i % 3 === 0 ? 'project' : 'tool']);
  }
  return directory;
}

/**
 * Makes a drawer whose icons stand so close that their names would overlap,
 * with a window wider than any screen and a long directory name; returns the
 * directory.
 */
export function makeCrowdedDrawer(icontool, examples, work) {
  const directory = join(work, 'A drawer whose name is far too long to fit in its title bar at all');
  mkdirSync(directory, {recursive: true});
  tool(icontool, ['create', `${directory}.info`, '--image', join(examples, 'png', 'Drawer.png'), '--type', 'drawer',
                  '--drawer', '0,0,5000,300']);
  const places = [[10, 10], [40, 12], [60, 14], [200, 10], [210, 60], [215, 64], [400, 10]];
  places.forEach(([x, y], i) => {
    tool(icontool, ['create', join(directory, `Icon number ${i} with a long name`), '--image',
                    join(examples, 'png', 'Project.png'), '--position', `${x},${y}`]);
  });
  for (let i = 0; i < 5; ++i) {
    tool(icontool, ['create', join(directory, `Unplaced icon ${i} with an even longer name`), '--image',
                    join(examples, 'png', 'Tool.png')]);
  }
  return directory;
}

/** Icons whose images do not compress, to weigh the page against; returns their files. */
export function makeHeavyIcons(icontool, work) {
  const directory = join(work, 'Heavy');
  mkdirSync(directory, {recursive: true});
  const files = [];
  for (const [i, size] of [64, 128, 256, 96].entries()) {
    const next = noise(i + 1);
    const png = join(work, `heavy-${i}.png`);
    writeFileSync(png, makePng(size, size, () => [next(), next(), next(), 255]));
    const name = join(directory, `Heavy${i}`);
    const args = ['create', name, '--image', png];
    if (i === 1) {
      const selected = join(work, 'heavy-selected.png');
      const other = noise(99);
      writeFileSync(selected, makePng(size, size, () => [other(), other(), other(), 255]));
      args.push('--selected', selected);
    }
    tool(icontool, args);
    files.push(`${name}.info`);
  }
  return files;
}
