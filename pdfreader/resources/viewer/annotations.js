// The annotations the user makes in the viewer page: the tools that draw
// them, their layer over each rendered page, and writing them into the
// document's bytes (with pdf-lib) when it is saved or printed.
//
// An annotation is kept in its page's PDF user space (points, y upwards),
// the space its dictionary is written in; the layer converts with the
// page's PDF.js viewport. Text markup keeps one quadrilateral per line of
// the selection: [top-left, top-right, bottom-left, bottom-right], the
// order other viewers read from QuadPoints.
//
// The tools (the names are the page functions' set<Name>):
//   HighLight, Underline, Squiggy, Strikeout  mark the text the user selects
//   Line, Arrow, Oval, Rectangle              a shape dragged on the page
//   Ink                                       a freehand stroke
//   TextBox, StickyNote                       a click places a small editor;
//                                             Enter, a click elsewhere or
//                                             another tool keeps the text,
//                                             Escape drops it (Shift-Enter:
//                                             a new line)
//   Callout                                   a drag from the point shown to
//                                             where its text box goes
//   Signature                                 the first stroke drawn is kept
//                                             (while the page runs) and placed
//                                             as it is; later clicks place it
//   EditAnno                                  a click selects one of these
//                                             annotations: a drag moves it, a
//                                             drag at a corner resizes it,
//                                             Delete removes it, a double
//                                             click changes a text's words;
//                                             elsewhere the page is browsed.
//                                             The annotations the document
//                                             had are edited in its bytes
//                                             (moved, resized, reworded,
//                                             deleted), keeping the rest of
//                                             each; the page then shows the
//                                             edited bytes.
'use strict';

window.TavixAnnotations = (function () {
  const markupTools = { HighLight: 'Highlight', Underline: 'Underline', Squiggy: 'Squiggly',
                        Strikeout: 'StrikeOut' };
  const dragTools = { Line: 'Line', Arrow: 'Line', Oval: 'Circle', Rectangle: 'Square',
                      Ink: 'Ink', Callout: 'FreeText', Signature: 'Ink' };
  const textTools = { TextBox: 'FreeText', StickyNote: 'Text' };
  // A small fixed palette: one colour per kind.
  const colors = {
    Highlight: [1, 0.85, 0], Underline: [0, 0.55, 0], Squiggly: [0.85, 0, 0],
    StrikeOut: [0.85, 0, 0], Line: [0.85, 0.1, 0.1], Circle: [0.85, 0.1, 0.1],
    Square: [0.85, 0.1, 0.1], Ink: [0, 0.25, 0.8], FreeText: [0, 0, 0], Text: [1, 0.85, 0],
  };
  const lineWidth = 2;
  const arrowLength = 10;
  const fontSize = 12;
  const noteSize = 20;
  const svgNS = 'http://www.w3.org/2000/svg';
  // pdf-lib works in one go: it would otherwise wait for a timer between
  // batches of objects, and a page in the background gets its timers late.
  const saveOptions = { useObjectStreams: false, addDefaultPage: false, objectsPerTick: Infinity };

  const css = (c, alpha) => 'rgba(' + c.map((v) => Math.round(v * 255)).join(',') + ',' +
                            (alpha === undefined ? 1 : alpha) + ')';
  const num = (v) => (Math.round(v * 100) / 100).toString();

  function boundsOf(points, pad) {
    const xs = points.map((p) => p[0]);
    const ys = points.map((p) => p[1]);
    return [Math.min(...xs) - pad, Math.min(...ys) - pad, Math.max(...xs) + pad,
            Math.max(...ys) + pad];
  }

  // The size of a text box for text: its lines at the font size, with a
  // margin; an estimate of the widths of Helvetica's glyphs.
  function textBoxSize(text) {
    const lines = text.split('\n');
    const longest = Math.max(...lines.map((l) => l.length));
    return [Math.min(400, Math.max(40, longest * fontSize * 0.55 + 8)),
            lines.length * fontSize * 1.2 + 6];
  }

  function create(env) {
    // env.pages(): the page records (div, viewport, page, docAnnots: the
    // document's own editable annotations as PDF.js reads them);
    // env.tool(): the chosen tool's name or ''; env.base(): the document's
    // bytes; env.replaceBase(bytes, from): shows new bytes of the document
    // if its bytes are still `from` (whether they were).
    const list = [];
    let nextId = 1;
    let changes = 0;
    let savedChanges = 0;
    let pendingSave = null;
    let drag = null;
    let editor = null;
    let selected = null;    // the annotation chosen with EditAnno
    let baseEdits = Promise.resolve();  // edits of the document's bytes, in order
    let signature = null;   // the kept signature: strokes from its top-left corner

    function changed() {
      changes++;
    }

    function recordOfPage(number) {
      return env.pages()[number - 1] || null;
    }

    function add(annotation) {
      annotation.id = nextId++;
      annotation.color = colors[annotation.type];
      list.push(annotation);
      changed();
      const record = recordOfPage(annotation.page);
      if (record) redraw(record);
      return annotation;
    }

    // ---- The layer over a page -------------------------------------------------

    function toView(record, x, y) {
      return record.viewport.convertToViewportPoint(x, y);
    }

    function toPdf(record, clientX, clientY) {
      const box = record.div.getBoundingClientRect();
      return record.viewport.convertToPdfPoint(clientX - box.left, clientY - box.top);
    }

    function svg(name, attrs, parent) {
      const element = document.createElementNS(svgNS, name);
      for (const key of Object.keys(attrs)) element.setAttribute(key, attrs[key]);
      if (parent) parent.appendChild(element);
      return element;
    }

    function pointsAttr(record, points) {
      return points.map(([x, y]) => toView(record, x, y).map(num).join(',')).join(' ');
    }

    function quadCorners(q) {
      return { tl: [q[0], q[1]], tr: [q[2], q[3]], bl: [q[4], q[5]], br: [q[6], q[7]] };
    }

    // The zigzag under a line of text, in PDF space.
    function squiggle(q) {
      const { bl, br, tl } = quadCorners(q);
      const height = Math.hypot(tl[0] - bl[0], tl[1] - bl[1]);
      const step = Math.max(1.5, height / 6);
      const length = Math.hypot(br[0] - bl[0], br[1] - bl[1]) || 1;
      const ux = (br[0] - bl[0]) / length;
      const uy = (br[1] - bl[1]) / length;
      const out = [];
      for (let d = 0, k = 0; d <= length; d += step, k++) {
        const up = k % 2 ? step : 0;
        out.push([bl[0] + ux * d - uy * up, bl[1] + uy * d + ux * up]);
      }
      return out;
    }

    function arrowHead(line) {
      const [x1, y1, x2, y2] = line;
      const angle = Math.atan2(y2 - y1, x2 - x1);
      const side = (turn) => [x2 - arrowLength * Math.cos(angle + turn),
                              y2 - arrowLength * Math.sin(angle + turn)];
      return [side(Math.PI / 6), [x2, y2], side(-Math.PI / 6)];
    }

    function drawOne(record, layer, a) {
      const g = svg('g', { 'data-id': String(a.id), class: 'annot' }, layer);
      const stroke = css(a.color);
      const plain = { fill: 'none', stroke, 'stroke-width': lineWidth * record.viewport.scale,
                      'stroke-linecap': 'round', 'stroke-linejoin': 'round' };
      const rectPoints = (r) => [[r[0], r[1]], [r[2], r[1]], [r[2], r[3]], [r[0], r[3]]];
      switch (a.type) {
        case 'Highlight':
          for (const q of a.quads) {
            const { tl, tr, bl, br } = quadCorners(q);
            svg('polygon', { points: pointsAttr(record, [tl, tr, br, bl]),
                             fill: css(a.color, 0.4) }, g);
          }
          break;
        case 'Underline':
        case 'StrikeOut':
          for (const q of a.quads) {
            const { tl, tr, bl, br } = quadCorners(q);
            const at = a.type === 'Underline' ? 0.08 : 0.45;
            const from = [bl[0] + (tl[0] - bl[0]) * at, bl[1] + (tl[1] - bl[1]) * at];
            const to = [br[0] + (tr[0] - br[0]) * at, br[1] + (tr[1] - br[1]) * at];
            svg('polyline', Object.assign({}, plain, { points: pointsAttr(record, [from, to]),
                                                       'stroke-width': 1.5 }), g);
          }
          break;
        case 'Squiggly':
          for (const q of a.quads) {
            svg('polyline', Object.assign({}, plain, { points: pointsAttr(record, squiggle(q)),
                                                       'stroke-width': 1 }), g);
          }
          break;
        case 'Line':
          svg('polyline', Object.assign({}, plain, {
            points: pointsAttr(record, [[a.line[0], a.line[1]], [a.line[2], a.line[3]]]) }), g);
          if (a.arrow) {
            svg('polyline', Object.assign({}, plain, {
              points: pointsAttr(record, arrowHead(a.line)) }), g);
          }
          break;
        case 'Square':
          svg('polygon', Object.assign({}, plain, {
            points: pointsAttr(record, rectPoints(a.rect)) }), g);
          break;
        case 'Circle': {
          const [cx, cy] = toView(record, (a.rect[0] + a.rect[2]) / 2, (a.rect[1] + a.rect[3]) / 2);
          const [x1, y1] = toView(record, a.rect[0], a.rect[1]);
          const [x2, y2] = toView(record, a.rect[2], a.rect[3]);
          svg('ellipse', Object.assign({}, plain, { cx, cy, rx: Math.abs(x2 - x1) / 2,
                                                    ry: Math.abs(y2 - y1) / 2 }), g);
          break;
        }
        case 'Ink':
          for (const stroke of a.ink) {
            svg('polyline', Object.assign({}, plain, { points: pointsAttr(record, stroke) }), g);
          }
          break;
        case 'FreeText': {
          svg('polygon', Object.assign({}, plain, { points: pointsAttr(record, rectPoints(a.box)),
                                                    'stroke-width': 1, fill: 'white' }), g);
          if (a.callout) {
            svg('polyline', Object.assign({}, plain, {
              points: pointsAttr(record, a.callout), 'stroke-width': 1 }), g);
          }
          const [x, y] = toView(record, a.box[0] + 4, a.box[3]);
          const text = svg('text', { x, y, fill: 'black',
                                     'font-size': fontSize * record.viewport.scale,
                                     'font-family': 'Helvetica, Arial, sans-serif' }, g);
          a.contents.split('\n').forEach((line) => {
            const span = svg('tspan', { x, dy: fontSize * 1.2 * record.viewport.scale }, text);
            span.textContent = line;
          });
          break;
        }
        case 'Text':
          svg('polygon', { points: pointsAttr(record, rectPoints(a.rect)), fill: css(a.color),
                           stroke: 'black', 'stroke-width': 1 }, g);
          break;
      }
    }

    function layerOf(record) {
      let layer = record.div.querySelector('svg.annotLayer');
      if (!layer) {
        layer = svg('svg', { class: 'annotLayer' });
        layer.addEventListener('mousedown', (ev) => startDrag(record, ev));
        record.div.appendChild(layer);
      }
      if (!record.editHooked) {
        // Editing leaves the page as it is for browsing (selecting text)
        // except where a press hits an annotation.
        record.editHooked = true;
        record.div.addEventListener('mousedown', (ev) => {
          if (env.tool() !== 'EditAnno' || ev.button !== 0) return;
          if (ev.target.closest && ev.target.closest('.annotEditor')) return;
          startEdit(record, ev);
        }, true);
      }
      return layer;
    }

    // Draws the annotations of a rendered page (after PDF.js drew the page).
    function redraw(record) {
      if (!record.viewport || !record.rendered) return;
      const layer = layerOf(record);
      layer.textContent = '';
      // Drawing the page again must not drop the text being typed.
      if (editor && editor.record === record && !editor.area.isConnected) {
        record.div.appendChild(editor.area);
      }
      layer.setAttribute('width', record.viewport.width);
      layer.setAttribute('height', record.viewport.height);
      const number = record.page.pageNumber;
      for (const a of list) {
        if (a.page === number) drawOne(record, layer, a);
      }
      if (drag && drag.record === record && drag.preview) drawOne(record, layer, drag.preview);
      if (selected && selected.page === number && (selected.own || list.includes(selected))) {
        const [x1, y1] = toView(record, selected.rect[0], selected.rect[3]);
        const [x2, y2] = toView(record, selected.rect[2], selected.rect[1]);
        svg('rect', { class: 'selection', x: Math.min(x1, x2) - 2, y: Math.min(y1, y2) - 2,
                      width: Math.abs(x2 - x1) + 4, height: Math.abs(y2 - y1) + 4, fill: 'none',
                      stroke: '#1a73e8', 'stroke-dasharray': '4 3' }, layer);
      }
    }

    // ---- Text markup over the selection ------------------------------------------

    // One quadrilateral per distinct line box of the selection on each page.
    function markSelection(type) {
      const sel = window.getSelection();
      if (!sel || sel.isCollapsed || !sel.rangeCount) return [];
      const range = sel.getRangeAt(0);
      const text = sel.toString().trim();
      const perPage = new Map();
      for (const r of range.getClientRects()) {
        if (r.width < 0.5 || r.height < 0.5) continue;
        const cx = r.left + r.width / 2;
        const cy = r.top + r.height / 2;
        const record = env.pages().find((p) => {
          if (!p.viewport || !p.div.isConnected) return false;
          const b = p.div.getBoundingClientRect();
          return cx >= b.left && cx <= b.right && cy >= b.top && cy <= b.bottom;
        });
        if (!record) continue;
        const boxes = perPage.get(record) || [];
        // A fully selected span gives its own box and its text's box: keep
        // one of boxes that overlap almost wholly.
        const same = boxes.find((b) => Math.abs(b.left - r.left) < 2 && Math.abs(b.right - r.right) < 2 &&
                                       Math.abs(b.top - r.top) < 3 && Math.abs(b.bottom - r.bottom) < 3);
        if (!same) boxes.push(r);
        perPage.set(record, boxes);
      }
      const made = [];
      for (const [record, boxes] of perPage) {
        const quads = boxes.map((b) => {
          const tl = toPdf(record, b.left, b.top);
          const tr = toPdf(record, b.right, b.top);
          const bl = toPdf(record, b.left, b.bottom);
          const br = toPdf(record, b.right, b.bottom);
          return [...tl, ...tr, ...bl, ...br];
        });
        const corners = [];
        for (const q of quads) for (let i = 0; i < 8; i += 2) corners.push([q[i], q[i + 1]]);
        made.push(add({ type, page: record.page.pageNumber, quads, rect: boundsOf(corners, 1),
                        contents: text }));
      }
      sel.removeAllRanges();
      return made;
    }

    function onMouseUp() {
      const type = markupTools[env.tool()];
      if (type) markSelection(type);
    }

    // ---- Shapes, ink and callouts by dragging ---------------------------------------

    function startDrag(record, ev) {
      const tool = env.tool();
      if (ev.button !== 0) return;
      if (textTools[tool]) {
        ev.preventDefault();
        const [x, y] = toPdf(record, ev.clientX, ev.clientY);
        openEditor(record, tool, [x, y], null);
        return;
      }
      if (tool === 'Signature' && signature) {
        ev.preventDefault();
        placeSignature(record, toPdf(record, ev.clientX, ev.clientY));
        return;
      }
      if (!dragTools[tool]) return;
      ev.preventDefault();
      const start = toPdf(record, ev.clientX, ev.clientY);
      drag = { record, tool, start, points: [start], preview: null,
               startClient: [ev.clientX, ev.clientY] };
    }

    function shapeOf(d) {
      const [x1, y1] = d.start;
      const [x2, y2] = d.points[d.points.length - 1];
      const page = d.record.page.pageNumber;
      switch (d.tool) {
        case 'Line':
        case 'Arrow': {
          const line = [x1, y1, x2, y2];
          const ends = [[x1, y1], [x2, y2]];
          if (d.tool === 'Arrow') ends.push(...arrowHead(line));
          return { type: 'Line', page, line, arrow: d.tool === 'Arrow', rect: boundsOf(ends, lineWidth * 2),
                   contents: '' };
        }
        case 'Oval':
        case 'Rectangle':
          return { type: d.tool === 'Oval' ? 'Circle' : 'Square', page,
                   rect: [Math.min(x1, x2), Math.min(y1, y2), Math.max(x1, x2), Math.max(y1, y2)],
                   contents: '' };
        case 'Ink':
        case 'Signature':
          return { type: 'Ink', page, ink: [d.points.slice()], rect: boundsOf(d.points, lineWidth * 2),
                   contents: '' };
      }
      return null;
    }

    // ---- Signature ---------------------------------------------------------------------

    // The strokes are kept from the top-left corner of what was drawn, so
    // that a click puts the drawing's corner there.
    function keepSignature(a) {
      const [left, , , top] = boundsOf([].concat(...a.ink), 0);
      signature = a.ink.map((stroke) => stroke.map(([x, y]) => [x - left, y - top]));
    }

    // The kept signature with its top-left corner at the point.
    function placeSignature(record, [x, y]) {
      const ink = signature.map((stroke) => stroke.map(([dx, dy]) => [x + dx, y + dy]));
      const corners = [].concat(...ink);
      add({ type: 'Ink', page: record.page.pageNumber, ink, rect: boundsOf(corners, lineWidth * 2),
            contents: '' });
    }

    // ---- Editing -----------------------------------------------------------------------

    function hitAt(number, x, y, slack) {
      for (let i = list.length - 1; i >= 0; i--) {
        const a = list[i];
        const [x1, y1, x2, y2] = a.rect;
        if (a.page === number && x >= x1 - slack && x <= x2 + slack && y >= y1 - slack &&
            y <= y2 + slack) {
          return a;
        }
      }
      return null;
    }

    // Moves every point of an annotation through f.
    function mapAnnotation(a, f) {
      const pair = (p) => f(p);
      const flat = (arr) => {
        const out = [];
        for (let i = 0; i < arr.length; i += 2) out.push(...pair([arr[i], arr[i + 1]]));
        return out;
      };
      const r = flat(a.rect);
      a.rect = [Math.min(r[0], r[2]), Math.min(r[1], r[3]), Math.max(r[0], r[2]), Math.max(r[1], r[3])];
      if (a.quads) a.quads = a.quads.map(flat);
      if (a.line) a.line = flat(a.line);
      if (a.ink) a.ink = a.ink.map((stroke) => stroke.map(pair));
      if (a.box) {
        const b = flat(a.box);
        a.box = [Math.min(b[0], b[2]), Math.min(b[1], b[3]), Math.max(b[0], b[2]), Math.max(b[1], b[3])];
      }
      if (a.callout) a.callout = a.callout.map(pair);
    }

    // One of the document's own annotations at a point, as a selection.
    function docHitAt(record, x, y, slack) {
      const list = record.docAnnots || [];
      for (let i = list.length - 1; i >= 0; i--) {
        const d = list[i];
        const [x1, y1, x2, y2] = d.rect;
        if (x >= x1 - slack && x <= x2 + slack && y >= y1 - slack && y <= y2 + slack) {
          return { own: true, ref: d.id, subtype: d.subtype, page: record.page.pageNumber,
                   rect: d.rect.slice(), contents: (d.contentsObj && d.contentsObj.str) || '' };
        }
      }
      return null;
    }

    // Runs edit(pdf, dict, page annots array, index) on one of the
    // document's own annotations in its bytes, then shows the new bytes.
    function editBase(target, edit) {
      baseEdits = baseEdits.then(async () => {
        const { PDFDocument, PDFRef, PDFDict } = PDFLib;
        const [, num, gen] = /^(\d+)R(\d*)$/.exec(target.ref);
        const from = env.base();
        const pdf = await PDFDocument.load(from, { updateMetadata: false,
                                                                objectsPerTick: Infinity });
        const page = pdf.getPages()[target.page - 1];
        const annotsArray = page && page.node.Annots();
        if (!annotsArray) throw new Error('the page has no annotations');
        const index = annotsArray.asArray().findIndex((r) => r instanceof PDFRef &&
          r.objectNumber === Number(num) && r.generationNumber === Number(gen || 0));
        if (index < 0) throw new Error('the annotation is gone');
        const dict = pdf.context.lookup(annotsArray.get(index), PDFDict);
        edit(pdf, dict, annotsArray, index);
        const bytes = await pdf.save(saveOptions);
        if (await env.replaceBase(bytes, from)) changed();
      }).catch((err) => {
        alert('The annotation could not be changed: ' + (err && err.message ? err.message : err));
      });
      return baseEdits;
    }

    // Maps the points of a dictionary's geometry through f.
    function mapDict(pdf, dict, f) {
      const { PDFName, PDFArray, PDFNumber } = PDFLib;
      const numbers = (name) => {
        const value = dict.lookup(PDFName.of(name));
        return value instanceof PDFArray ? value : null;
      };
      const mapFlat = (array) => {
        for (let i = 0; i + 1 < array.size(); i += 2) {
          const x = array.lookup(i, PDFNumber).asNumber();
          const y = array.lookup(i + 1, PDFNumber).asNumber();
          const [nx, ny] = f([x, y]);
          array.set(i, PDFNumber.of(nx));
          array.set(i + 1, PDFNumber.of(ny));
        }
      };
      const rect = numbers('Rect');
      if (rect) {
        mapFlat(rect);
        const r = rect.asArray().map((n) => n.asNumber());
        dict.set(PDFName.of('Rect'), pdf.context.obj([Math.min(r[0], r[2]), Math.min(r[1], r[3]),
                                                      Math.max(r[0], r[2]), Math.max(r[1], r[3])]));
      }
      for (const name of ['QuadPoints', 'L', 'CL', 'Vertices']) {
        const array = numbers(name);
        if (array) mapFlat(array);
      }
      const ink = numbers('InkList');
      if (ink) {
        for (let i = 0; i < ink.size(); i++) {
          const stroke = ink.lookup(i);
          if (stroke instanceof PDFArray) mapFlat(stroke);
        }
      }
    }

    function select(a) {
      const before = selected;
      selected = a;
      for (const number of new Set([before && before.page, a && a.page])) {
        const record = number && recordOfPage(number);
        if (record) redraw(record);
      }
    }

    function startEdit(record, ev) {
      const number = record.page.pageNumber;
      const [x, y] = toPdf(record, ev.clientX, ev.clientY);
      const slack = 4 / record.viewport.scale;
      const a = hitAt(number, x, y, slack) || docHitAt(record, x, y, slack);
      select(a);
      if (!a) return;
      ev.preventDefault();
      ev.stopPropagation();
      const textual = a.own ? a.subtype === 'FreeText' || a.subtype === 'Text'
                            : a.type === 'FreeText' || a.type === 'Text';
      if (ev.detail >= 2 && textual) {
        editText(record, a);
        return;
      }
      // A press near a corner resizes (from the opposite corner), elsewhere
      // it moves; notes keep their size.
      const corner = a.type === 'Text' || a.subtype === 'Text' ? null : [[a.rect[0], a.rect[1]], [a.rect[2], a.rect[1]],
        [a.rect[0], a.rect[3]], [a.rect[2], a.rect[3]]].find(([cx, cy]) =>
        Math.abs(cx - x) <= 2 * slack && Math.abs(cy - y) <= 2 * slack);
      drag = { record, tool: 'EditAnno', start: [x, y], last: [x, y], annotation: a,
               rect0: a.rect.slice(), mapping: null,
               startClient: [ev.clientX, ev.clientY], points: [[x, y]], preview: null,
               anchor: corner ? [a.rect[0] + a.rect[2] - corner[0], a.rect[1] + a.rect[3] - corner[1]]
                              : null };
    }

    // The mapping of the points that the drag so far asks for: a move, or a
    // scaling from the anchor corner.
    function editMapping(d, [x, y]) {
      if (d.anchor) {
        const [ax, ay] = d.anchor;
        const [sx0, sy0] = d.start;
        const sx = Math.abs(sx0 - ax) > 1 ? (x - ax) / (sx0 - ax) : 1;
        const sy = Math.abs(sy0 - ay) > 1 ? (y - ay) / (sy0 - ay) : 1;
        if (Math.abs(sx) < 0.05 || Math.abs(sy) < 0.05) return null;
        return ([px, py]) => [ax + (px - ax) * sx, ay + (py - ay) * sy];
      }
      const dx = x - d.start[0];
      const dy = y - d.start[1];
      return ([px, py]) => [px + dx, py + dy];
    }

    function continueEdit(d, [x, y]) {
      const a = d.annotation;
      if (a.own) {
        // The document's own: the selection shows where it goes; its bytes
        // change when the drag ends.
        const f = editMapping(d, [x, y]);
        if (!f) return;
        const r = [...f([d.rect0[0], d.rect0[1]]), ...f([d.rect0[2], d.rect0[3]])];
        a.rect = [Math.min(r[0], r[2]), Math.min(r[1], r[3]), Math.max(r[0], r[2]), Math.max(r[1], r[3])];
        d.mapping = f;
        d.edited = true;
        return;
      }
      if (d.anchor) {
        const [ax, ay] = d.anchor;
        const [lx, ly] = d.last;
        const sx = Math.abs(lx - ax) > 1 ? (x - ax) / (lx - ax) : 1;
        const sy = Math.abs(ly - ay) > 1 ? (y - ay) / (ly - ay) : 1;
        if (Math.abs(sx) < 0.05 || Math.abs(sy) < 0.05) return;
        mapAnnotation(a, ([px, py]) => [ax + (px - ax) * sx, ay + (py - ay) * sy]);
      } else {
        const dx = x - d.last[0];
        const dy = y - d.last[1];
        mapAnnotation(a, ([px, py]) => [px + dx, py + dy]);
      }
      d.last = [x, y];
      d.edited = true;
    }

    function editText(record, a) {
      const at = a.own || a.type === 'Text' ? [a.rect[0], a.rect[3]] : [a.box[0], a.box[3]];
      openEditor(record, a.type === 'Text' ? 'StickyNote' : 'TextBox', at, null, a);
      editor.area.value = a.contents;
    }

    function remove(a) {
      if (a.own) {
        if (selected === a) select(null);
        editBase(a, (pdf, dict, annotsArray, index) => {
          const { PDFName, PDFRef } = PDFLib;
          // Its pop-up goes with it.
          const popup = dict.get(PDFName.of('Popup'));
          annotsArray.remove(index);
          if (popup instanceof PDFRef) {
            const at = annotsArray.asArray().findIndex((r) => r === popup ||
              (r instanceof PDFRef && r.objectNumber === popup.objectNumber &&
               r.generationNumber === popup.generationNumber));
            if (at >= 0) annotsArray.remove(at);
          }
        });
        return;
      }
      const i = list.indexOf(a);
      if (i < 0) return;
      list.splice(i, 1);
      if (selected === a) selected = null;
      changed();
      const record = recordOfPage(a.page);
      if (record) redraw(record);
    }

    function onKeyDown(ev) {
      if (!selected || env.tool() !== 'EditAnno' || editor) return;
      if (ev.key === 'Delete' || ev.key === 'Backspace') {
        ev.preventDefault();
        remove(selected);
      } else if (ev.key === 'Escape') {
        select(null);
      }
    }

    function onMouseMove(ev) {
      if (!drag) return;
      drag.points.push(toPdf(drag.record, ev.clientX, ev.clientY));
      if (drag.tool === 'EditAnno') {
        if (Math.hypot(ev.clientX - drag.startClient[0], ev.clientY - drag.startClient[1]) < 3) return;
        continueEdit(drag, drag.points[drag.points.length - 1]);
        redraw(drag.record);
        return;
      }
      drag.preview = drag.tool === 'Callout' ? null : shapeOf(drag);
      if (drag.preview) drag.preview.color = colors[drag.preview.type];
      redraw(drag.record);
    }

    function onDragEnd(ev) {
      if (!drag) return;
      const d = drag;
      drag = null;
      d.points.push(toPdf(d.record, ev.clientX, ev.clientY));
      if (d.tool === 'EditAnno') {
        // A click selects only: nothing moves unless the mouse did.
        const moved = Math.hypot(ev.clientX - d.startClient[0], ev.clientY - d.startClient[1]);
        if (moved >= 3) continueEdit(d, d.points[d.points.length - 1]);
        if (d.edited && d.annotation.own) {
          const f = d.mapping;
          editBase(d.annotation, (pdf, dict) => mapDict(pdf, dict, f));
        } else if (d.edited) {
          changed();
        }
        redraw(d.record);
        return;
      }
      const moved = Math.hypot(ev.clientX - d.startClient[0], ev.clientY - d.startClient[1]);
      if (moved < 3) {
        redraw(d.record);
        return;
      }
      if (d.tool === 'Callout') {
        openEditor(d.record, 'Callout', d.points[d.points.length - 1], d.start);
        redraw(d.record);
        return;
      }
      const made = add(shapeOf(d));
      if (d.tool === 'Signature') keepSignature(made);
    }

    // ---- Text boxes, notes and callouts: the editor -------------------------------

    function openEditor(record, tool, at, target, existing) {
      closeEditor(false);
      const [vx, vy] = toView(record, at[0], at[1]);
      const area = document.createElement('textarea');
      area.className = 'annotEditor';
      area.style.left = vx + 'px';
      area.style.top = vy + 'px';
      record.div.appendChild(area);
      editor = { record, tool, at, target, area, existing: existing || null };
      area.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter' && !ev.shiftKey) {
          ev.preventDefault();
          closeEditor(true);
        } else if (ev.key === 'Escape') {
          ev.preventDefault();
          closeEditor(false);
        }
        ev.stopPropagation();
      });
      area.addEventListener('mousedown', (ev) => ev.stopPropagation());
      area.focus();
    }

    function closeEditor(keep) {
      if (!editor) return;
      const e = editor;
      editor = null;
      e.area.remove();
      const text = e.area.value.replace(/\r/g, '').replace(/\s+$/, '');
      if (e.existing) {
        // New words for a text of the page; emptied, it goes.
        if (!keep || text === e.existing.contents) return;
        if (!text) {
          remove(e.existing);
          return;
        }
        if (e.existing.own) {
          editBase(e.existing, (pdf, dict) => {
            const { PDFName, PDFHexString } = PDFLib;
            dict.set(PDFName.of('Contents'), PDFHexString.fromText(text));
            // A text box's look shows its old words: viewers draw it anew.
            if (e.existing.subtype === 'FreeText') dict.delete(PDFName.of('AP'));
          });
          return;
        }
        e.existing.contents = text;
        if (e.existing.type === 'FreeText') {
          const [w, h] = textBoxSize(text);
          const old = e.existing.box;
          const box = [old[0], old[3] - h, old[0] + w, old[3]];
          e.existing.rect = e.existing.callout
            ? boundsOf([[box[0], box[1]], [box[2], box[3]], e.existing.callout[0]], lineWidth)
            : box.slice();
          e.existing.box = box;
        }
        changed();
        redraw(e.record);
        return;
      }
      if (!keep || !text) return;
      const page = e.record.page.pageNumber;
      const [x, y] = e.at;
      if (e.tool === 'StickyNote') {
        add({ type: 'Text', page, rect: [x, y - noteSize, x + noteSize, y], contents: text });
        return;
      }
      const [w, h] = textBoxSize(text);
      const box = [x, y - h, x + w, y];
      const a = { type: 'FreeText', page, box, rect: box.slice(), contents: text };
      if (e.target) {
        // The leader runs from the point shown to the nearest side's middle.
        const knee = [x < e.target[0] ? box[2] : box[0], y - h / 2];
        a.callout = [e.target, knee];
        a.rect = boundsOf([[box[0], box[1]], [box[2], box[3]], e.target], lineWidth);
      }
      add(a);
    }

    // ---- Annotations under the mouse -----------------------------------------------

    function textAt(number, x, y) {
      for (let i = list.length - 1; i >= 0; i--) {
        const a = list[i];
        if (a.page !== number || !a.contents) continue;
        const [x1, y1, x2, y2] = a.rect;
        if (x >= x1 && x <= x2 && y >= y1 && y <= y2) return a.contents;
      }
      return '';
    }

    // ---- Writing into the document ---------------------------------------------------

    function pathOps(points) {
      return points.map(([x, y], i) => num(x) + ' ' + num(y) + (i ? ' l' : ' m')).join('\n') + '\nS';
    }

    function rectOps(r, inset) {
      return num(r[0] + inset) + ' ' + num(r[1] + inset) + ' ' + num(r[2] - r[0] - 2 * inset) + ' ' +
             num(r[3] - r[1] - 2 * inset) + ' re';
    }

    function ellipseOps(r, inset) {
      const k = 0.5523;
      const cx = (r[0] + r[2]) / 2;
      const cy = (r[1] + r[3]) / 2;
      const rx = (r[2] - r[0]) / 2 - inset;
      const ry = (r[3] - r[1]) / 2 - inset;
      const p = (x, y) => num(x) + ' ' + num(y);
      return [p(cx + rx, cy) + ' m',
              p(cx + rx, cy + k * ry) + ' ' + p(cx + k * rx, cy + ry) + ' ' + p(cx, cy + ry) + ' c',
              p(cx - k * rx, cy + ry) + ' ' + p(cx - rx, cy + k * ry) + ' ' + p(cx - rx, cy) + ' c',
              p(cx - rx, cy - k * ry) + ' ' + p(cx - k * rx, cy - ry) + ' ' + p(cx, cy - ry) + ' c',
              p(cx + k * rx, cy - ry) + ' ' + p(cx + rx, cy - k * ry) + ' ' + p(cx + rx, cy) + ' c',
              'S'].join('\n');
    }

    // Text that the standard font cannot show is drawn as "?" in the
    // appearance; the annotation's contents keep it whole.
    function encodable(font, text) {
      let out = '';
      for (const ch of text) {
        try {
          font.encodeText(ch);
          out += ch;
        } catch (e) {
          out += '?';
        }
      }
      return out;
    }

    // The appearance stream's operators and resources, in page space (its
    // bounding box is the annotation's rectangle).
    function appearance(a, font) {
      const c = a.color.map(num).join(' ');
      const ops = [];
      const resources = {};
      ops.push(lineWidth + ' w 1 J 1 j ' + c + ' RG ' + c + ' rg');
      switch (a.type) {
        case 'Highlight':
          resources.ExtGState = { G0: { Type: 'ExtGState', BM: 'Multiply', ca: 0.6, CA: 0.6 } };
          ops.push('/G0 gs');
          for (const q of a.quads) {
            const { tl, tr, bl, br } = quadCorners(q);
            ops.push(pathOps([tl, tr, br, bl]).replace(/S$/, 'f'));
          }
          break;
        case 'Underline':
        case 'StrikeOut':
          ops.push('1.5 w');
          for (const q of a.quads) {
            const { tl, tr, bl, br } = quadCorners(q);
            const at = a.type === 'Underline' ? 0.08 : 0.45;
            ops.push(pathOps([[bl[0] + (tl[0] - bl[0]) * at, bl[1] + (tl[1] - bl[1]) * at],
                              [br[0] + (tr[0] - br[0]) * at, br[1] + (tr[1] - br[1]) * at]]));
          }
          break;
        case 'Squiggly':
          ops.push('1 w');
          for (const q of a.quads) ops.push(pathOps(squiggle(q)));
          break;
        case 'Line':
          ops.push(pathOps([[a.line[0], a.line[1]], [a.line[2], a.line[3]]]));
          if (a.arrow) ops.push(pathOps(arrowHead(a.line)));
          break;
        case 'Square':
          ops.push(rectOps(a.rect, lineWidth / 2) + ' S');
          break;
        case 'Circle':
          ops.push(ellipseOps(a.rect, lineWidth / 2));
          break;
        case 'Ink':
          for (const stroke of a.ink) ops.push(pathOps(stroke));
          break;
        case 'FreeText': {
          ops.push('1 w 1 1 1 rg 0 0 0 RG ' + rectOps(a.box, 0.5) + ' B');
          if (a.callout) ops.push(pathOps(a.callout));
          resources.Font = { Helv: font.ref };
          ops.push('0 g BT /Helv ' + fontSize + ' Tf ' + num(fontSize * 1.2) + ' TL ' +
                   num(a.box[0] + 4) + ' ' + num(a.box[3] - 3 - fontSize) + ' Td');
          a.contents.split('\n').forEach((line, i) => {
            ops.push((i ? 'T* ' : '') + font.encodeText(encodable(font, line)).toString() + ' Tj');
          });
          ops.push('ET');
          break;
        }
        case 'Text': {
          const r = a.rect;
          ops.push('1 w 0 0 0 RG ' + rectOps(r, 0.5) + ' B 0.5 w');
          for (let i = 1; i <= 3; i++) {
            const y = r[3] - (r[3] - r[1]) * i / 4;
            ops.push(pathOps([[r[0] + 4, y], [r[2] - 4, y]]));
          }
          break;
        }
      }
      return { ops: ops.join('\n'), resources };
    }

    function dictionaryOf(pdf, a, font) {
      const { PDFHexString, PDFString } = PDFLib;
      const fields = {
        Type: 'Annot',
        Subtype: a.type,
        Rect: a.rect,
        C: a.color,
        F: 4,  // printed
        Border: [0, 0, lineWidth],
        BS: { Type: 'Border', W: lineWidth, S: 'S' },
        NM: PDFString.of('tavix-' + Date.now().toString(36) + '-' + a.id),
        M: PDFString.fromDate(new Date()),
      };
      if (a.contents) fields.Contents = PDFHexString.fromText(a.contents);
      if (a.quads) fields.QuadPoints = [].concat(...a.quads);
      switch (a.type) {
        case 'Line':
          fields.L = a.line;
          fields.LE = ['None', a.arrow ? 'OpenArrow' : 'None'];
          break;
        case 'Ink':
          fields.InkList = a.ink.map((stroke) => [].concat(...stroke));
          break;
        case 'FreeText':
          fields.DA = PDFString.of('/Helv ' + fontSize + ' Tf 0 g');
          fields.C = undefined;
          fields.BS = { Type: 'Border', W: 1, S: 'S' };
          if (a.callout) {
            fields.IT = 'FreeTextCallout';
            fields.CL = [].concat(...a.callout);
            fields.LE = 'None';
            // The text box's insets within the rectangle.
            fields.RD = [a.box[0] - a.rect[0], a.box[1] - a.rect[1], a.rect[2] - a.box[2],
                         a.rect[3] - a.box[3]];
          }
          break;
        case 'Text':
          fields.Name = 'Comment';
          fields.Open = false;
          break;
      }
      const look = appearance(a, font);
      const stream = pdf.context.stream(look.ops, {
        Type: 'XObject', Subtype: 'Form', BBox: a.rect, Resources: look.resources,
      });
      fields.AP = { N: pdf.context.register(stream) };
      return pdf.context.obj(fields);
    }

    // The document's bytes with the user's annotations written in; the
    // original bytes when there are none. Throws when they cannot be
    // written (no writer, a document it cannot parse or may not change).
    async function write(original) {
      if (!list.length) return original;
      if (typeof PDFLib === 'undefined' || !PDFLib || !PDFLib.PDFDocument) {
        throw new Error('the annotation writer is missing');
      }
      const { PDFDocument, PDFName, StandardFonts } = PDFLib;
      const pdf = await PDFDocument.load(original, { updateMetadata: false,
                                                              objectsPerTick: Infinity });
      const pages = pdf.getPages();
      let font = null;
      for (const a of list) {
        const page = pages[a.page - 1];
        if (!page) throw new Error('the document has no page ' + a.page);
        if (a.type === 'FreeText' && !font) font = await pdf.embedFont(StandardFonts.Helvetica);
        const dict = dictionaryOf(pdf, a, font);
        dict.set(PDFName.of('P'), page.ref);
        const ref = pdf.context.register(dict);
        let annots = page.node.Annots();
        if (!annots) {
          annots = pdf.context.obj([]);
          page.node.set(PDFName.of('Annots'), annots);
        }
        annots.push(ref);
      }
      return pdf.save(saveOptions);
    }

    // ---- The document's state ----------------------------------------------------------

    function reset() {
      closeEditor(false);
      list.length = 0;
      drag = null;
      selected = null;
      changes = 0;
      savedChanges = 0;
      pendingSave = null;
    }

    // A press anywhere else keeps the text being edited.
    window.addEventListener('mousedown', (ev) => {
      if (editor && ev.target !== editor.area) closeEditor(true);
    }, true);
    window.addEventListener('mouseup', (ev) => {
      if (drag) onDragEnd(ev);
      else onMouseUp();
    });
    window.addEventListener('mousemove', onMouseMove);
    window.addEventListener('keydown', onKeyDown);

    return {
      list,
      redraw,
      reset,
      textAt,
      write,
      // Settles once the edits of the document's own annotations are in.
      idle: () => baseEdits,
      // Whether the tool draws with the mouse on the pages (text markup
      // works on the selection the text layer makes).
      takesMouse: (name) => !!(dragTools[name] || textTools[name]),
      isModified: () => changes !== savedChanges,
      // The bytes of changes up to now are on their way to be saved.
      saving() { pendingSave = changes; },
      // The reader stored them: the document holds what was saved.
      saved() {
        if (pendingSave !== null) savedChanges = pendingSave;
        pendingSave = null;
      },
      // Another tool is chosen: the text being edited is kept, a drag ends.
      toolChanged() {
        closeEditor(true);
        drag = null;
        select(null);
      },
    };
  }

  return { create };
})();
