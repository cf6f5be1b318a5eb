#include "gallery_assets.h"

namespace {

constexpr std::string_view kStyle = R"CSS(
:root{color-scheme:light;--pen0:#aaa;--ink:#111;--rule:#ccc}
body{margin:0;font:14px/1.35 system-ui,sans-serif;color:var(--ink);background:#f4f4f0}
header{padding:10px 16px;background:#345;color:#fff}
header h1{margin:0;font-size:18px}
header p{margin:2px 0 0}
nav.views{display:flex;gap:6px;padding:8px 16px;flex-wrap:wrap;align-items:center;background:#dde}
nav.views button{font:inherit;padding:3px 10px}
nav.views button[aria-pressed=true]{font-weight:bold}
nav.views label{margin-left:12px}
section.view{padding:8px 16px}
.js section.view[data-active=false]{display:none}
.cards{display:flex;flex-wrap:wrap;gap:12px;align-items:flex-start}
.card{background:#fff;border:1px solid var(--rule);border-radius:4px;padding:8px 10px;max-width:620px;
  content-visibility:auto;contain-intrinsic-size:auto 420px auto 360px}
.card[hidden]{display:none}
.card h2{margin:0;font-size:15px;word-break:break-all}
.card .path{margin:0 0 6px;color:#555;font-size:12px;word-break:break-all}
.card.failed .error{color:#a00;font-weight:bold}
.pics{display:flex;flex-wrap:wrap;gap:10px}
.pics figure{margin:0;display:flex;flex-direction:column;align-items:flex-start;gap:4px}
.pics figcaption{font-size:12px;color:#444}
.pics .absent{margin:0;max-width:120px;font-size:12px;color:#777}
img.px{image-rendering:pixelated;
  background:repeating-conic-gradient(#ddd 0 25%,#fff 0 50%) 0 0/8px 8px}
.pics figure img{margin-right:6px}
dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:1px 10px;margin:8px 0 0;font-size:13px}
dl.facts dt{color:#555}
dl.facts dd{margin:0;word-break:break-word}
dl.facts ul{margin:0;padding-left:16px}
.badges{display:flex;gap:4px;flex-wrap:wrap;margin:4px 0}
.badge{font-size:11px;padding:1px 6px;border-radius:8px;background:#eee}
.badge.error{background:#fcc}.badge.warning{background:#fec}.badge.note{background:#def}
.window{display:inline-block;vertical-align:top;margin:0 12px 12px 0;border:2px solid #557;background:#9ab}
.window .title{margin:0;height:20px;line-height:20px;padding:0 6px;font-size:13px;background:#fff;
  overflow:hidden;white-space:nowrap;text-overflow:ellipsis;max-width:100%;box-sizing:border-box}
.window>.inner{overflow:auto;position:relative;background:var(--pen0)}
.window .canvas{position:relative}
figure.di{position:absolute;margin:0}
figure.di img{display:block;background:none}
figure.di figcaption{position:absolute;left:50%;transform:translateX(-50%);white-space:nowrap;
  font-size:11px;background:#fff;padding:0 2px}
.show-selected figure.di.no-sel img{filter:brightness(.55)}
)CSS";

constexpr std::string_view kScript = R"JS(
'use strict';
(function () {
  const doc = document;
  doc.documentElement.classList.add('js');
  const grid = doc.getElementById('grid');
  const cards = Array.from(grid.querySelectorAll('.card'));
  const search = new Map(cards.map(card => [card, (card.dataset.search || '').toLowerCase()]));

  // Each image's data is in the page once, as the text of its noscript
  // element (inert while the script runs). Cards get their 1x and 2x images
  // and drawer icons their picture only when they come near the view.
  const sources = new Map();
  const sourceOf = id => {
    if (!sources.has(id)) {
      const holder = doc.getElementById(id);
      const found = holder && /\ssrc="([^"]*)"/.exec(holder.textContent);
      sources.set(id, found ? found[1] : '');
    }
    return sources.get(id);
  };
  const makeImage = (holder, scale) => {
    const text = holder.textContent;
    const size = /\swidth="(\d+)" height="(\d+)"/.exec(text) || [0, 0, 0];
    const img = doc.createElement('img');
    img.className = scale === 2 ? 'px x2' : 'px';
    img.dataset.of = holder.id;
    img.width = Number(size[1]) * scale;
    img.height = Number(size[2]) * scale;
    img.alt = ((/\salt="([^"]*)"/.exec(text) || [0, ''])[1]) + ', ' + scale + 'x';
    img.decoding = 'async';
    img.src = sourceOf(holder.id);
    return img;
  };
  const showCard = card => {
    for (const holder of card.querySelectorAll('noscript')) holder.after(makeImage(holder, 1), makeImage(holder, 2));
  };
  const fill = img => {
    img.src = sourceOf(img.dataset.of);
    img.dataset.filled = 'yes';
  };
  const reveal = target => {
    if (target.classList.contains('card')) showCard(target); else fill(target);
  };
  const watcher = 'IntersectionObserver' in window
    ? new IntersectionObserver(entries => {
        for (const entry of entries) {
          if (entry.isIntersecting) { watcher.unobserve(entry.target); reveal(entry.target); }
        }
      }, {rootMargin: '600px'})
    : null;
  for (const target of doc.querySelectorAll('#grid .card, #drawers figure.di img')) {
    if (watcher) watcher.observe(target); else reveal(target);
  }

  for (const hidden of doc.querySelectorAll('[data-needs-script]')) hidden.hidden = false;

  const views = Array.from(doc.querySelectorAll('section.view'));
  const buttons = Array.from(doc.querySelectorAll('nav.views button[data-view]'));
  const show = name => {
    for (const view of views) view.dataset.active = String(view.id === name);
    for (const button of buttons) button.setAttribute('aria-pressed', String(button.dataset.view === name));
  };
  for (const button of buttons) button.addEventListener('click', () => show(button.dataset.view));
  show(location.hash === '#drawers' ? 'drawers' : 'grid');

  const container = grid.querySelector('.cards');
  const keys = {
    name: card => card.dataset.name.toLowerCase(),
    type: card => Number(card.dataset.type),
    size: card => Number(card.dataset.size),
    batch: card => Number(card.dataset.index),
  };
  const sorter = doc.getElementById('sort');
  sorter.addEventListener('change', () => {
    const key = keys[sorter.value] || keys.batch;
    const index = card => Number(card.dataset.index);
    const sorted = cards.slice().sort((a, b) => {
      const ka = key(a), kb = key(b);
      return ka < kb ? -1 : ka > kb ? 1 : index(a) - index(b);
    });
    const fragment = doc.createDocumentFragment();
    for (const card of sorted) fragment.appendChild(card);
    container.appendChild(fragment);
  });

  const filter = doc.getElementById('filter');
  const count = doc.getElementById('shown');
  filter.addEventListener('input', () => {
    const words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    let shown = 0;
    for (const card of cards) {
      const text = search.get(card);
      const match = words.every(word => text.includes(word));
      card.hidden = !match;
      if (match) shown += 1;
    }
    count.textContent = String(shown);
  });

  const toggle = doc.getElementById('selected');
  const drawers = doc.getElementById('drawers');
  toggle.addEventListener('change', () => {
    drawers.classList.toggle('show-selected', toggle.checked);
    for (const img of drawers.querySelectorAll('figure.di img')) {
      img.dataset.of = toggle.checked ? img.dataset.s : img.dataset.n;
      if (img.dataset.filled) fill(img);
    }
  });
})();
)JS";

}  // namespace

std::string_view GalleryStyle() { return kStyle; }
std::string_view GalleryScript() { return kScript; }
