// The reader's viewer page: shows one PDF document with PDF.js and offers
// the page functions the reader calls through its bridge.
//
// Talking to the reader. The reader's five message handlers are reached as
// window.pageLink.<name>.postMessage(body[, callNumber]); they travel over
// the web channel that the reader installs in the page. Posts made before
// the channel is up wait in a queue. Every text a page function returns to
// the reader is percent-encoded (encodeURIComponent), so that any text,
// "%" included, arrives unchanged after the reader decodes it.
//
// The document's text. The text of every page is read once when a document
// loads: the strings of its text items in order, a line feed after an item
// that ends a line, and a line feed between pages. Positions are UTF-16
// units of that text; a range is [start, end). The highlight marks the
// units of its range in the text layer over the rendered pages.
'use strict';

(function () {
  // ---- The link to the reader ----------------------------------------------

  const handlerNames = ['jsCallFunc', 'jsCallbackHandler', 'jsErrorHandler',
                        'jsPDFTronLoadedHandler', 'jsPDFDocLoadedHandler'];
  let linkObject = null;  // the reader's object on the web channel
  const pending = [];     // posts made before the channel was up

  function post(name, body, callNumber) {
    const args = [body === undefined ? null : body,
                  callNumber === undefined ? null : callNumber];
    if (linkObject) {
      linkObject[name](args[0], args[1]);
    } else {
      pending.push([name, args]);
    }
  }

  window.pageLink = {};
  for (const name of handlerNames) {
    window.pageLink[name] = { postMessage: (body, callNumber) => post(name, body, callNumber) };
  }

  function connectChannel() {
    if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined' ||
        !qt.webChannelTransport) {
      return;  // opened outside the reader: the page still shows documents
    }
    new QWebChannel(qt.webChannelTransport, (channel) => {
      linkObject = channel.objects.pageLink;
      while (pending.length) {
        const [name, args] = pending.shift();
        linkObject[name](args[0], args[1]);
      }
    });
  }

  function callReader(func, arg) {
    const body = { func: func };
    if (arg !== undefined) body.argsCSV = arg;
    post('jsCallFunc', body);
  }

  const enc = (value) => encodeURIComponent(String(value));

  // ---- State -----------------------------------------------------------------

  const tools = ['Pan', 'EditAnno', 'TextBox', 'StickyNote', 'Callout', 'Signature', 'Line',
                 'Arrow', 'Oval', 'Rectangle', 'Ink', 'HighLight', 'Underline', 'Squiggy',
                 'Strikeout'];
  const layouts = ['SinglePage', 'SingleCont', 'Facing', 'FacingCont', 'FacingCover',
                   'FacingContCover'];

  const state = {
    initialized: false,
    loadTask: null,        // the PDF.js loading task of the document being loaded
    doc: null,             // the PDF.js document shown
    base: null,            // its bytes (with the edits to annotations it had)
    pages: [],             // one record per page (makePage)
    text: '',              // the document's text
    textReady: Promise.resolve(),
    hilite: [0, 0],        // the highlighted range
    scale: 1,
    fit: 'Width',          // 'Width', 'Page' or '' (a zoom of the user's)
    rotation: 0,
    layout: 'SingleCont',
    current: 1,            // page number shown at the top
    tool: '',              // the annotation tool chosen, '' for none
    readMode: false,
    annoText: '',          // the annotation text under the mouse
    observer: null,
  };
  // The annotations the user makes (annotations.js).
  const annots = TavixAnnotations.create({
    pages: () => state.pages,
    tool: () => state.tool,
    base: () => state.base,
    replaceBase,
  });

  // ---- Loading -----------------------------------------------------------------

  // The reader's server answers only requests whose path starts with the
  // secret segment ("/~" and hex digits) that it gave this page in its URL.
  // Relative requests keep it by themselves; these absolute ones add it.
  const secretSegment = (/^\/~[0-9a-f]+(?=\/)/.exec(location.pathname) || [''])[0];
  const serverBase = location.origin + secretSegment;

  function urlOfPath(path) {
    return serverBase + path.split('/').map(encodeURIComponent).join('/');
  }

  // One parsing worker for every document the page shows: starting one
  // takes seconds.
  let worker = null;

  function documentParams(source) {
    if (!worker) worker = new pdfjsLib.PDFWorker();
    return Object.assign({
      cMapUrl: 'pdfjs/cmaps/',
      cMapPacked: true,
      standardFontDataUrl: 'pdfjs/standard_fonts/',
      isEvalSupported: false,
      worker,
    }, source);
  }

  function loadDocument(source) {
    if (state.loadTask) state.loadTask.destroy();
    const task = pdfjsLib.getDocument(documentParams(source));
    state.loadTask = task;
    task.promise.then(async (doc) => {
      if (state.loadTask !== task) return;
      await showDocument(doc);
      if (state.loadTask !== task) return;
      post('jsPDFDocLoadedHandler', true);
    }, (err) => {
      if (state.loadTask !== task) return;
      showMessage('The document could not be opened: ' + (err && err.message ? err.message : err));
    });
  }

  function showMessage(text) {
    const viewer = document.getElementById('viewerElement');
    viewer.textContent = '';
    const p = document.createElement('p');
    p.style.cssText = 'color: white; padding: 20px;';
    p.textContent = text;
    viewer.appendChild(p);
  }

  async function showDocument(doc) {
    if (state.doc) state.doc.destroy();
    state.doc = doc;
    state.base = null;
    state.pages = [];
    state.hilite = [0, 0];
    state.current = 1;
    state.annoText = '';
    annots.reset();
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      state.pages.push(makePage(page));
    }
    state.textReady = readText();
    await state.textReady;
    state.base = await doc.getData();
    relayout();
    updateLeftPanel();
  }

  function makePage(page) {
    const div = document.createElement('div');
    div.className = 'page';
    div.dataset.page = String(page.pageNumber);
    const record = { page, div, items: [], spans: null, rendered: '', renderTask: null,
                     annotations: [], docAnnots: [], viewport: null };
    div.addEventListener('mousemove', (ev) => annotationAt(record, ev));
    div.addEventListener('mouseleave', () => setAnnoUnderMouse(''));
    readPageAnnotations(record);
    return record;
  }

  // The annotations the document has on a page: those with text (read
  // aloud under the mouse) and those the user may edit (not links, form
  // fields or pop-ups, and only those stored as objects of their own).
  function readPageAnnotations(record) {
    return record.page.getAnnotations().then((list) => {
      record.annotations = list.filter((a) => a.rect &&
        ((a.contentsObj && a.contentsObj.str) || a.contents));
      record.docAnnots = list.filter((a) => a.rect && /^\d+R\d*$/.test(a.id) &&
        !['Link', 'Widget', 'Popup'].includes(a.subtype));
    }, () => {});
  }

  // Shows new bytes of the same document (its own annotations edited):
  // the pages are drawn again where they are, text and state kept. They
  // replace the bytes `from` only: whether they did (another document may
  // have been opened meanwhile).
  async function replaceBase(bytes, from) {
    if (state.base !== from) return false;
    const task = pdfjsLib.getDocument(documentParams({ data: bytes.slice() }));
    const doc = await task.promise;
    if (state.base !== from) {
      doc.destroy();
      return false;
    }
    const old = state.doc;
    const viewer = document.getElementById('viewerElement');
    const top = viewer.scrollTop;
    const left = viewer.scrollLeft;
    state.base = bytes;
    state.doc = doc;
    state.loadTask = task;
    for (const record of state.pages) {
      record.page = await doc.getPage(record.page.pageNumber);
      clearRender(record);
      await readPageAnnotations(record);
    }
    if (old) old.destroy();
    relayout();
    viewer.scrollTop = top;
    viewer.scrollLeft = left;
    return true;
  }

  async function readText() {
    const parts = [];
    let at = 0;
    for (const record of state.pages) {
      const content = await record.page.getTextContent();
      record.items = [];
      record.styles = content.styles;
      for (const item of content.items) {
        if (item.str === undefined) continue;  // marked-content markers
        const start = at;
        parts.push(item.str);
        at += item.str.length;
        record.items.push({ item, start, end: at });
        if (item.hasEOL) {
          parts.push('\n');
          at += 1;
        }
      }
      if (at > 0 && parts[parts.length - 1] !== '\n') {
        parts.push('\n');
        at += 1;
      }
    }
    state.text = parts.join('');
  }

  // ---- Layout and rendering --------------------------------------------------------

  function pageSize(record, scale) {
    return record.page.getViewport({ scale, rotation: state.rotation });
  }

  // Pages in rows: one per row, or two beside each other (facing), with the
  // first page alone when the layout has a cover.
  function rows() {
    const n = state.pages.length;
    const facing = state.layout.startsWith('Facing');
    const cover = state.layout.endsWith('Cover');
    const out = [];
    let i = 0;
    if (facing && cover && n > 0) out.push([i++]);
    while (i < n) {
      if (facing && i + 1 < n) {
        out.push([i, i + 1]);
        i += 2;
      } else {
        out.push([i++]);
      }
    }
    return out;
  }

  function continuous() {
    return state.layout.endsWith('Cont') || state.layout === 'FacingContCover';
  }

  function fitScale() {
    const viewer = document.getElementById('viewerElement');
    const width = viewer.clientWidth - 40;
    const height = viewer.clientHeight - 20;
    let scale = 0;
    for (const row of rows()) {
      let rowWidth = 10 * (row.length - 1);
      let rowHeight = 0;
      for (const i of row) {
        const v = pageSize(state.pages[i], 1);
        rowWidth += v.width;
        rowHeight = Math.max(rowHeight, v.height);
      }
      let s = width / rowWidth;
      if (state.fit === 'Page') s = Math.min(s, height / rowHeight);
      scale = scale ? Math.min(scale, s) : s;
    }
    return scale > 0.05 ? scale : 1;
  }

  function relayout() {
    const viewer = document.getElementById('viewerElement');
    if (!state.doc) return;
    if (state.fit) state.scale = fitScale();
    if (state.observer) state.observer.disconnect();
    const container = document.createElement('div');
    container.id = 'pages';
    const currentRow = rows().findIndex((row) => row.includes(state.current - 1));
    rows().forEach((row, r) => {
      if (!continuous() && r !== currentRow) return;
      row.forEach((i, k) => {
        const record = state.pages[i];
        const v = pageSize(record, state.scale);
        record.div.style.width = Math.floor(v.width) + 'px';
        record.div.style.height = Math.floor(v.height) + 'px';
        if (record.rendered !== renderKey()) clearRender(record);
        container.appendChild(record.div);
        if (k === row.length - 1) {
          const br = document.createElement('div');
          br.className = 'pageBreak';
          container.appendChild(br);
        }
      });
    });
    viewer.textContent = '';
    viewer.appendChild(container);
    state.observer = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (entry.isIntersecting) render(state.pages[Number(entry.target.dataset.page) - 1]);
      }
    }, { root: viewer, rootMargin: '300px' });
    for (const record of state.pages) {
      if (record.div.isConnected) state.observer.observe(record.div);
    }
    scrollToPage(state.current);
  }

  function renderKey() {
    return state.scale.toFixed(4) + '/' + state.rotation;
  }

  function clearRender(record) {
    if (record.renderTask) record.renderTask.cancel();
    record.renderTask = null;
    record.rendered = '';
    record.spans = null;
    record.div.textContent = '';
  }

  function render(record) {
    const key = renderKey();
    if (record.rendered === key) return;
    clearRender(record);
    record.rendered = key;
    const viewport = pageSize(record, state.scale);
    record.viewport = viewport;
    const ratio = window.devicePixelRatio || 1;
    const canvas = document.createElement('canvas');
    canvas.width = Math.floor(viewport.width * ratio);
    canvas.height = Math.floor(viewport.height * ratio);
    canvas.style.width = Math.floor(viewport.width) + 'px';
    canvas.style.height = Math.floor(viewport.height) + 'px';
    record.div.appendChild(canvas);
    record.renderTask = record.page.render({
      canvasContext: canvas.getContext('2d'),
      viewport,
      transform: ratio !== 1 ? [ratio, 0, 0, ratio, 0, 0] : null,
    });
    record.renderTask.promise.then(() => { record.renderTask = null; }, () => {});
    buildTextLayer(record, viewport);
    annots.redraw(record);
  }

  const measureContext = document.createElement('canvas').getContext('2d');

  // One span per text item, placed and stretched over the item's glyphs so
  // that selection and the highlight sit on the rendered text.
  function buildTextLayer(record, viewport) {
    const layer = document.createElement('div');
    layer.className = 'textLayer';
    record.spans = [];
    for (const entry of record.items) {
      const item = entry.item;
      const span = document.createElement('span');
      span.textContent = item.str;
      span.dataset.start = String(entry.start);
      record.spans.push(span);
      if (!item.str.length) {
        layer.appendChild(span);
        continue;
      }
      const tx = pdfjsLib.Util.transform(viewport.transform, item.transform);
      const angle = Math.atan2(tx[1], tx[0]);
      const fontHeight = Math.hypot(tx[2], tx[3]);
      const ascent = fontHeight * 0.8;
      const left = angle === 0 ? tx[4] : tx[4] + ascent * Math.sin(angle);
      const top = angle === 0 ? tx[5] - ascent : tx[5] - ascent * Math.cos(angle);
      const style = (record.styles && record.styles[item.fontName]) || {};
      const family = style.fontFamily || 'sans-serif';
      span.style.left = left + 'px';
      span.style.top = top + 'px';
      span.style.fontSize = fontHeight + 'px';
      span.style.fontFamily = family;
      measureContext.font = fontHeight + 'px ' + family;
      const measured = measureContext.measureText(item.str).width;
      const target = (style.vertical ? item.height : item.width) * viewport.scale;
      let transform = angle !== 0 ? 'rotate(' + angle + 'rad) ' : '';
      if (measured > 0 && target > 0) transform += 'scaleX(' + target / measured + ')';
      if (transform) span.style.transform = transform;
      layer.appendChild(span);
    }
    record.div.appendChild(layer);
    markHilite(record);
  }

  // ---- Highlight and selection ---------------------------------------------------

  function unmark(record) {
    if (!record.spans) return;
    record.spans.forEach((span, i) => {
      if (span.firstElementChild) span.textContent = record.items[i].item.str;
    });
  }

  function markHilite(record) {
    unmark(record);
    const [start, end] = state.hilite;
    if (!record.spans || end <= start) return;
    record.items.forEach((entry, i) => {
      if (entry.end <= start || entry.start >= end || entry.end === entry.start) return;
      const str = entry.item.str;
      const from = Math.max(start, entry.start) - entry.start;
      const to = Math.min(end, entry.end) - entry.start;
      const span = record.spans[i];
      span.textContent = '';
      if (from > 0) span.appendChild(document.createTextNode(str.slice(0, from)));
      const mark = document.createElement('mark');
      mark.textContent = str.slice(from, to);
      span.appendChild(mark);
      if (to < str.length) span.appendChild(document.createTextNode(str.slice(to)));
    });
  }

  function recordOfPosition(position) {
    for (const record of state.pages) {
      if (record.items.length && record.items[record.items.length - 1].end >= position &&
          record.items[0].start <= position) {
        return record;
      }
    }
    return null;
  }

  function scrollToHilite() {
    const record = recordOfPosition(state.hilite[0]);
    if (!record) return;
    const number = Number(record.div.dataset.page);
    if (!record.div.isConnected) {
      state.current = number;
      relayout();
    }
    render(record);
    const mark = record.div.querySelector('mark');
    (mark || record.div).scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  // The position of a point of the DOM selection, when it lies in a span of
  // a text layer.
  function positionOf(node, offset) {
    const element = node.nodeType === Node.TEXT_NODE ? node.parentElement : node;
    const span = element && element.closest('.textLayer span');
    if (!span) return null;
    let before = 0;
    const walker = document.createTreeWalker(span, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (t === node) return Number(span.dataset.start) + before + offset;
      before += t.data.length;
    }
    return Number(span.dataset.start) + (node === span ? Math.min(offset, 1) * before : 0);
  }

  function selectionRange() {
    const sel = window.getSelection();
    if (!sel || sel.isCollapsed || !sel.rangeCount) return null;
    const a = positionOf(sel.anchorNode, sel.anchorOffset);
    const b = positionOf(sel.focusNode, sel.focusOffset);
    if (a === null || b === null) return null;
    return [Math.min(a, b), Math.max(a, b)];
  }

  // ---- Annotations under the mouse ---------------------------------------------

  function annotationAt(record, ev) {
    if (!record.viewport) return;
    const box = record.div.getBoundingClientRect();
    const [x, y] = record.viewport.convertToPdfPoint(ev.clientX - box.left, ev.clientY - box.top);
    let text = annots.textAt(record.page.pageNumber, x, y);
    for (const a of text ? [] : record.annotations) {
      const [x1, y1, x2, y2] = a.rect;
      if (x >= Math.min(x1, x2) && x <= Math.max(x1, x2) && y >= Math.min(y1, y2) &&
          y <= Math.max(y1, y2)) {
        text = (a.contentsObj && a.contentsObj.str) || a.contents || '';
        break;
      }
    }
    setAnnoUnderMouse(text);
  }

  function setAnnoUnderMouse(text) {
    if (text === state.annoText) return;
    state.annoText = text;
    callReader('onAnnoUnderMouseChanged', text);
  }

  // ---- Saving and printing ---------------------------------------------------------

  // The document's bytes go back to the reader as the body of a POST to the
  // server the page came from; the reader decides whether they are saved or
  // printed.
  function upload(bytes) {
    return fetch(serverBase + '/upload', {
      method: 'POST',
      headers: { 'Content-Type': 'application/pdf' },
      body: bytes,
    }).then((response) => {
      if (!response.ok) throw new Error('HTTP ' + response.status);
    });
  }

  // The document as loaded with the user's annotations written in. When
  // they cannot be written nothing is handed over: the reader then saves
  // nothing and the file on disk stays as it was.
  async function documentBytes() {
    if (!state.doc) throw new Error('no document');
    await annots.idle();
    const original = state.base || await state.doc.getData();
    try {
      return await annots.write(original);
    } catch (err) {
      const why = err && err.message ? err.message : String(err);
      throw new Error('the annotations could not be written into the document (' + why + ')');
    }
  }

  function sendDocument(forSave) {
    documentBytes().then((bytes) => {
      if (forSave) annots.saving();
      return upload(bytes);
    }).catch((err) => {
      alert('The document could not be handed over: ' + err.message);
    });
  }

  window.g_viewerWnd = {
    uploadBlobAtURL(url) {
      fetch(url).then((r) => r.arrayBuffer()).then(upload).catch((err) => {
        alert('The document could not be handed over: ' + err.message);
      });
    },
  };

  // ---- Page number -----------------------------------------------------------------

  function setCurrent(number) {
    if (number === state.current) return;
    state.current = number;
    updatePageNumber();
    callReader('onNumberUpdated');
  }

  function updatePageNumber() {
    const label = document.getElementById('pageNumber');
    label.textContent = state.doc ? state.current + ' / ' + state.pages.length : '';
    updateLeftPanel();
  }

  function scrollToPage(number) {
    const record = state.pages[number - 1];
    if (!record) return;
    if (!record.div.isConnected) {
      state.current = number;
      relayout();
      return;
    }
    const viewer = document.getElementById('viewerElement');
    viewer.scrollTop = record.div.offsetTop - 10;
    updatePageNumber();
  }

  function goToPage(number) {
    if (!state.doc) return;
    number = Math.max(1, Math.min(state.pages.length, number));
    const step = continuous() ? 0 : 1;
    setCurrent(number);
    if (step) relayout(); else scrollToPage(number);
  }

  function onScroll() {
    if (!state.doc || !continuous()) return;
    const viewer = document.getElementById('viewerElement');
    const top = viewer.scrollTop + 20;
    let found = 1;
    for (const record of state.pages) {
      if (record.div.isConnected && record.div.offsetTop <= top) {
        found = Number(record.div.dataset.page);
      }
    }
    setCurrent(found);
    updatePageNumber();
  }

  function pageStep() {
    return state.layout.startsWith('Facing') ? 2 : 1;
  }

  function updateLeftPanel() {
    const panel = document.getElementById('leftPanel');
    if (!panel.classList.contains('visible')) return;
    panel.textContent = '';
    state.pages.forEach((record, i) => {
      const item = document.createElement('div');
      item.textContent = String(i + 1);
      if (i + 1 === state.current) item.className = 'current';
      item.addEventListener('click', () => goToPage(i + 1));
      panel.appendChild(item);
    });
  }

  // ---- The page functions the reader calls -------------------------------------

  const api = {
    // Sets the page up; the reader calls it after every finished navigation.
    init() {
      if (!state.initialized) {
        state.initialized = true;
        wireToolbar();
      }
      callReader('onPDFTronInitialized');
      post('jsPDFTronLoadedHandler', true);
      return '';
    },
    openPDFAtPath(path) {
      loadDocument({ url: urlOfPath(String(path)) });
      return '';
    },
    async getDocLimitsAsync() {
      await state.textReady;
      return enc('0,' + state.text.length);
    },
    async getHiliteRangeAsync() {
      await state.textReady;
      const range = selectionRange() || state.hilite;
      return enc(range[0] + ',' + range[1]);
    },
    getDocSubrangeText(start, end) {
      const from = Math.max(0, Math.min(Number(start) || 0, state.text.length));
      const to = Math.max(from, Math.min(Number(end) || 0, state.text.length));
      return enc(state.text.slice(from, to));
    },
    setHiliteRange(start, end) {
      const from = Math.max(0, Math.min(Number(start) || 0, state.text.length));
      const to = Math.max(from, Math.min(Number(end) || 0, state.text.length));
      state.hilite = [from, to];
      const sel = window.getSelection();
      if (sel) sel.removeAllRanges();
      for (const record of state.pages) markHilite(record);
      scrollToHilite();
      return '';
    },
    async startReadModeAsync() {
      await state.textReady;
      state.readMode = true;
      return '';
    },
    finishReadMode() {
      state.readMode = false;
      return '';
    },
    isReadModeOn() {
      return enc(state.readMode);
    },
    async isModifiedAsync() {
      return enc(annots.isModified());
    },
    // The reader stored the document the page last handed over for saving.
    documentSaved() {
      annots.saved();
      return '';
    },
    async isPrintPermittedAsync() {
      if (!state.doc) return enc(false);
      const permissions = await state.doc.getPermissions();
      return enc(!permissions || permissions.includes(pdfjsLib.PermissionFlag.PRINT));
    },
    printPDF() {
      sendDocument(false);
      return '';
    },
    savePDF() {
      sendDocument(true);
      return '';
    },
    getAnnotationTextUnderMouse() {
      return enc(state.annoText);
    },
    getPageCount() {
      return enc(state.pages.length);
    },
    setFitWidth() { state.fit = 'Width'; relayout(); return ''; },
    setFitPage() { state.fit = 'Page'; relayout(); return ''; },
    isFitWidthOn() { return enc(state.fit === 'Width'); },
    isFitPageOn() { return enc(state.fit === 'Page'); },
    zoomIn() { state.fit = ''; state.scale = Math.min(8, state.scale * 1.25); relayout(); return ''; },
    zoomOut() { state.fit = ''; state.scale = Math.max(0.1, state.scale / 1.25); relayout(); return ''; },
    rotateCW() { state.rotation = (state.rotation + 90) % 360; relayout(); return ''; },
    rotateCCW() { state.rotation = (state.rotation + 270) % 360; relayout(); return ''; },
    nextPage() { goToPage(state.current + pageStep()); return ''; },
    prevPage() { goToPage(state.current - pageStep()); return ''; },
    firstPage() { goToPage(1); return ''; },
    lastPage() { goToPage(state.pages.length); return ''; },
    toggleLeftPanel() {
      document.getElementById('leftPanel').classList.toggle('visible');
      updateLeftPanel();
      relayout();
      return '';
    },
    isLeftPanelVisible() {
      return enc(document.getElementById('leftPanel').classList.contains('visible'));
    },
  };
  for (const name of layouts) {
    api['set' + name] = () => { state.layout = name; relayout(); return ''; };
    api['is' + name + 'On'] = () => enc(state.layout === name);
  }
  // The annotation tools: one is chosen at a time (the menus check it);
  // choosing the chosen one again, Pan or Edit returns to browsing. The
  // drawing tools take the mouse on the pages (annotations.js).
  for (const name of tools) {
    api['set' + name] = () => {
      state.tool = state.tool === name ? '' : name;
      annots.toolChanged();
      const viewer = document.getElementById('viewerElement');
      viewer.classList.toggle('pan', state.tool === 'Pan');
      viewer.classList.toggle('drawing', annots.takesMouse(state.tool));
      return '';
    };
    api['is' + name + 'On'] = () => enc(state.tool === name);
  }
  Object.assign(window, api);

  // ---- The page's own controls ---------------------------------------------------

  function wireToolbar() {
    const on = (id, f) => document.getElementById(id).addEventListener('click', f);
    const input = document.getElementById('fileInput');
    on('btnOpen', () => input.click());
    input.addEventListener('change', () => {
      const file = input.files && input.files[0];
      input.value = '';
      if (!file) return;
      file.arrayBuffer().then((data) => loadDocument({ data: new Uint8Array(data) }));
    });
    on('btnSave', () => callReader('savePDF'));
    on('btnSaveAs', () => callReader('savePDFWithUI'));
    on('btnPrint', () => callReader('printPDF'));
    on('btnPanel', () => api.toggleLeftPanel());
    on('btnPrev', () => api.prevPage());
    on('btnNext', () => api.nextPage());
    on('btnZoomIn', () => api.zoomIn());
    on('btnZoomOut', () => api.zoomOut());
    const viewer = document.getElementById('viewerElement');
    viewer.addEventListener('scroll', onScroll);
    // Pan tool: dragging moves the view.
    let drag = null;
    viewer.addEventListener('mousedown', (ev) => {
      if (state.tool !== 'Pan') return;
      drag = { x: ev.clientX, y: ev.clientY, left: viewer.scrollLeft, top: viewer.scrollTop };
      ev.preventDefault();
    });
    window.addEventListener('mousemove', (ev) => {
      if (!drag) return;
      viewer.scrollLeft = drag.left - (ev.clientX - drag.x);
      viewer.scrollTop = drag.top - (ev.clientY - drag.y);
    });
    window.addEventListener('mouseup', () => { drag = null; });
    let resizeTimer = 0;
    window.addEventListener('resize', () => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => { if (state.fit) relayout(); }, 100);
    });
  }

  document.addEventListener('DOMContentLoaded', () => {
    if (typeof pdfjsLib !== 'undefined') {
      pdfjsLib.GlobalWorkerOptions.workerSrc = 'pdfjs/pdf.worker.min.js';
    }
    connectChannel();
  });
})();
