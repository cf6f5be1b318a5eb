// Icons the browser tests show, made with icontool from the example icons'
// images: a drawer whose icons stand at known places, and a hostile icon.
import {execFileSync} from 'node:child_process';
import {copyFileSync, mkdirSync, readdirSync} from 'node:fs';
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
