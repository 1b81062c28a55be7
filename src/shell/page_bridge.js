// The page side of the bridge between a page of our own origin and the native side. The native
// side injects this script at document start into top frames only, with the window's label, the
// program's version and the page's command key filled in as JSON values, so the globals exist
// before any script of the page runs. Every command request carries the key: a frame of our
// origin without the bridge does not know it, and its requests are refused. The key lives in this
// closure only: no object a page can reach holds it, and the objects that carry it to fetch have
// no prototype, so a setter or getter a page puts on Object.prototype never sees it.
(function (windowLabel, version, commandKey) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__OMBRELUTE_IPC__')) return;

  // Kept from the moment of injection, so a page (or a frame of our origin reaching up through
  // `parent`) that replaces these later cannot change how commands travel.
  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const encodeName = encodeURIComponent;
  const keysOf = Object.keys;
  const bare = Object.create.bind(Object, null);
  const apply = Reflect.apply;
  const toLower = String.prototype.toLowerCase;
  const lengthProperty =
    Object.getOwnPropertyDescriptor(window, 'length') ||
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(window), 'length');
  const childFrameCount = lengthProperty && lengthProperty.get ? lengthProperty.get : () => window.frames.length;

  // The pages use no frames. A frame of our origin (a srcdoc or blank one inherits it) can call
  // this window's functions through `parent`, and a function runs in the realm it was made in, so
  // the caller cannot be told apart: while this window holds any frame, commands are refused.
  const FRAME_REFUSAL = 'commands are refused while the page holds a frame';

  const listeners = new Map();

  function isBytes(value) {
    return value instanceof Uint8Array || value instanceof ArrayBuffer;
  }

  const KEY_HEADER = __OMBRELUTE_COMMAND_KEY_HEADER__;
  const DOCUMENT_HEADER = __OMBRELUTE_DOCUMENT_HEADER__;
  const COMMAND_ORIGIN = __OMBRELUTE_COMMAND_ORIGIN__;

  // This document's own id. A page that is going still runs for a while after the window shows
  // the next one; with the id, the native side tells its late commands from the new page's.
  const documentId = (function () {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    let hex = '';
    for (const byte of bytes) hex += (byte < 16 ? '0' : '') + byte.toString(16);
    return hex;
  })();

  // The caller's headers travel with either form; the content type, the page's key and the
  // document's id are the bridge's own.
  const OWN_HEADERS = new Set(['content-type', apply(toLower, KEY_HEADER, []), apply(toLower, DOCUMENT_HEADER, [])]);
  const isOwnHeader = Set.prototype.has.bind(OWN_HEADERS);
  function headersOf(contentType, options) {
    const headers = bare();
    const extra = options && options.headers ? options.headers : bare();
    for (const name of keysOf(extra)) {
      if (!isOwnHeader(apply(toLower, String(name), []))) headers[name] = String(extra[name]);
    }
    headers['Content-Type'] = contentType;
    headers[KEY_HEADER] = commandKey;
    headers[DOCUMENT_HEADER] = documentId;
    return headers;
  }

  // Built without a prototype: fetch reads every member of its options, inherited ones too.
  function requestOf(args, options) {
    const request = bare();
    request.method = 'POST';
    if (isBytes(args)) {
      request.body = args;
      request.headers = headersOf('application/octet-stream', options);
    } else {
      request.body = stringify(args === undefined || args === null ? {} : args);
      request.headers = headersOf('application/json', options);
    }
    return request;
  }

  async function invoke(cmd, args, options) {
    if (apply(childFrameCount, window, []) !== 0) throw FRAME_REFUSAL;
    const response = await nativeFetch(COMMAND_ORIGIN + '/' + encodeName(cmd), requestOf(args, options));
    const type = (response.headers.get('Content-Type') || '').toLowerCase();
    if (response.status === 200) {
      if (type.startsWith('application/octet-stream')) return response.arrayBuffer();
      return response.json();
    }
    // An error answer carries its text as a JSON string; anything else is passed on as it came.
    const text = await response.text();
    let error = text;
    try {
      error = JSON.parse(text);
    } catch (_) {
      // not JSON: keep the raw text
    }
    throw error;
  }

  function listen(event, handler) {
    let handlers = listeners.get(event);
    if (!handlers) {
      handlers = new Set();
      listeners.set(event, handlers);
    }
    // A wrapper per call, so the same handler listened twice is unlistened once per call.
    const entry = (message) => handler(message);
    handlers.add(entry);
    return function unlisten() {
      handlers.delete(entry);
      if (handlers.size === 0 && listeners.get(event) === handlers) listeners.delete(event);
    };
  }

  function dispatch(message) {
    const handlers = listeners.get(message.event);
    if (!handlers) return;
    for (const handler of Array.from(handlers)) {
      try {
        handler({ event: message.event, payload: message.payload });
      } catch (error) {
        // One failing listener must not keep the event from the others; the error still shows.
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  // Window drag regions: a left press on an element marked data-ombrelute-drag-region (with any
  // value but "false") is the shell's. A double press toggles maximize (which changes nothing on a
  // window that is not resizable). A single press moves the window once the pointer, still held,
  // has gone DRAG_START_PX from it: a press let go where it was (the first of a double click) is
  // not handed to the window manager, which would take the release and with it the double click.
  // Only the pressed element's own mark counts, so a button inside a region still gets its click.
  const DRAG_START_PX = 4;
  let dragPress = null; // {x, y} of a single press in a drag region, until it moves or ends
  window.addEventListener(
    'mousedown',
    (event) => {
      dragPress = null;
      if (event.button !== 0 || !(event.target instanceof Element)) return;
      const mark = event.target.getAttribute('data-ombrelute-drag-region');
      if (mark === null || mark === 'false') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.detail === 2) {
        invoke('plugin:window|internal_toggle_maximize', { label: windowLabel }).catch(() => {});
        return;
      }
      dragPress = { x: event.screenX, y: event.screenY };
    },
    true,
  );
  window.addEventListener(
    'mousemove',
    (event) => {
      if (!dragPress) return;
      if ((event.buttons & 1) === 0) {
        dragPress = null;
        return;
      }
      if (Math.abs(event.screenX - dragPress.x) < DRAG_START_PX && Math.abs(event.screenY - dragPress.y) < DRAG_START_PX) return;
      dragPress = null;
      invoke('plugin:window|start_dragging', { label: windowLabel }).catch(() => {});
    },
    true,
  );
  window.addEventListener(
    'mouseup',
    (event) => {
      if (event.button === 0) dragPress = null;
    },
    true,
  );
  window.addEventListener('blur', () => {
    dragPress = null;
  });

  // Drags from other programs. The native side takes every such drag from the web view (which
  // answers a drag's source only once a busy page has answered, and hands a page a drop only when
  // its last drag-over was taken) and hands it over here: each move, its leaving the view and its
  // drop, at a point in the page's pixels. Each goes to the element under its point as a browser
  // sends it: on a change of element a drag-enter on the new one (relatedTarget the old) then a
  // drag-leave on the old (relatedTarget the new), a drag-over at each move, a drag-leave with no
  // relatedTarget only when the drag leaves the view, and the drop. The events carry a data
  // transfer of the bridge's own: a drag of files shows only "Files" (their entries come by
  // droppedFiles(event): opaque tokens with each file's name, size, type, time and whether it is a
  // folder; a page never sees a path), any other its text types, and their data only at the drop.
  // The drop answers whether a drop zone took it (prevented its default) or, no zone taking it, its
  // text went into the text field it was let go on, which is what the drag's source is told; the
  // page's listeners of UNTAKEN_EVENT hear of a drop nothing took.
  const UNTAKEN_EVENT = 'ombrelute-drop-untaken';
  const READ_PIECE_BYTES = 8 * 1024 * 1024;
  const dropsByEvent = new WeakMap();
  const holdsByEvent = new WeakMap();
  let dragAt = null; // {drag, element}: the drag over the page and the element it was last over

  function reportUntaken(drag) {
    const files = drag.files;
    dispatch({
      event: UNTAKEN_EVENT,
      payload: {
        kind: files ? 'files' : 'text',
        dropId: files ? files.dropId : null,
        files: files && Array.isArray(files.files) ? files.files.length : 0,
        leftOut: files ? Number(files.leftOut) || 0 : 0,
      },
    });
  }

  // `data` is null while the drag is under way: a page reads a drag's data only at its drop.
  function transferOf(drag, data) {
    const types = Object.freeze(Array.isArray(drag.types) ? drag.types.slice() : []);
    const getData = (format) => {
      if (!data) return '';
      let type = apply(toLower, String(format), []);
      if (type === 'text') type = 'text/plain';
      if (type === 'url') {
        const list = typeof data['text/uri-list'] === 'string' ? data['text/uri-list'] : '';
        const first = list.split(/\r?\n/).find((line) => line.trim() !== '' && !line.startsWith('#'));
        return first ? first.trim() : '';
      }
      return Object.prototype.hasOwnProperty.call(data, type) && typeof data[type] === 'string' ? data[type] : '';
    };
    const transfer = { dropEffect: 'copy', effectAllowed: 'copy' };
    for (const [name, value] of [
      ['types', types],
      ['files', Object.freeze([])],
      ['items', Object.freeze([])],
      ['getData', getData],
      ['setData', () => {}],
      ['clearData', () => {}],
      ['setDragImage', () => {}],
    ]) {
      Object.defineProperty(transfer, name, { value, enumerable: true });
    }
    return transfer;
  }

  function fire(type, target, x, y, transfer, relatedTarget) {
    const event = new MouseEvent(type, {
      bubbles: true,
      cancelable: type !== 'dragleave',
      composed: true,
      clientX: x,
      clientY: y,
      relatedTarget,
    });
    Object.defineProperty(event, 'dataTransfer', { value: transfer });
    target.dispatchEvent(event);
    return event;
  }

  // The drag's leaving the element it was last over, as when it leaves the view.
  function leaveView() {
    const was = dragAt;
    dragAt = null;
    if (was && was.element) fire('dragleave', was.element, 0, 0, transferOf(was.drag, null), null);
  }

  // Moves the drag to the element at (x, y), telling the elements it enters and leaves; answers it.
  function moveTo(drag, x, y, transfer) {
    // A drag whose leaving never came (another drag is here now) leaves first.
    if (dragAt && dragAt.drag.id !== drag.id) leaveView();
    const at = document.elementFromPoint(x, y);
    const before = dragAt ? dragAt.element : null;
    dragAt = { drag, element: at };
    if (at !== before) {
      if (at) fire('dragenter', at, x, y, transfer, before);
      if (before) fire('dragleave', before, x, y, transfer, at);
    }
    return at;
  }

  function dragOver(drag, x, y) {
    const transfer = transferOf(drag, null);
    const at = moveTo(drag, x, y, transfer);
    return at ? fire('dragover', at, x, y, transfer, null).defaultPrevented : false;
  }

  function dragLeave(id) {
    if (!dragAt || dragAt.drag.id !== id) return false;
    leaveView();
    return true;
  }

  // A text field a drop no zone took is typed into, as the web view's own drop did: a text kind
  // of <input>, a <textarea> or an editable element, none disabled or read-only. Answers the
  // element that takes the text, or null.
  const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'tel', 'email', 'password']);
  function textFieldAt(element) {
    if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
      if (element instanceof HTMLInputElement && !TEXT_INPUT_TYPES.has(element.type)) return null;
      return element.readOnly || element.matches(':disabled') ? null : element;
    }
    const host = element.closest('[contenteditable]');
    return host && apply(toLower, host.getAttribute('contenteditable'), []) !== 'false' ? host : null;
  }

  // What a drop types into a field: its text, else its first link; never a local file's name.
  function textToType(transfer) {
    const text = transfer.getData('text/plain') || transfer.getData('url');
    return /^file:/i.test(text.trim()) ? '' : text;
  }

  function fieldText(field) {
    return 'value' in field && typeof field.value === 'string' ? field.value : field.textContent;
  }

  // Types `text` into `field` as the user's typing would, so the page's input handlers see it: the
  // caret at the drop point in an editable element (when the engine can tell it), else at the end
  // of the field's text; a one-line input gets line breaks as spaces. Answers whether the field's
  // text changed.
  function typeIntoField(field, text, x, y) {
    const before = fieldText(field);
    field.focus({ preventScroll: true });
    if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) {
      if (field instanceof HTMLInputElement) text = text.replace(/\r\n|[\r\n]/g, ' ');
      const end = field.value.length;
      field.setSelectionRange(end, end);
    } else {
      const point = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
      const caret = point && field.contains(point.startContainer) ? point : document.createRange();
      if (caret !== point) caret.selectNodeContents(field);
      caret.collapse(caret === point);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(caret);
    }
    document.execCommand('insertText', false, text);
    return fieldText(field) !== before;
  }

  // The drop goes to the element under the point where the drag was let go, which hears the drag
  // come in and pass over it first, as at any move: its zone decides there whether it takes it.
  function drop(drag, x, y) {
    dragOver(drag, x, y);
    const at = dragAt ? dragAt.element : null;
    dragAt = null;
    let taken = false;
    if (at) {
      const transfer = transferOf(drag, drag.data || {});
      const event = new MouseEvent('drop', { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y });
      Object.defineProperty(event, 'dataTransfer', { value: transfer });
      if (drag.files) dropsByEvent.set(event, drag.files);
      if (typeof drag.held === 'string' && drag.held !== '') holdsByEvent.set(event, drag.held);
      at.dispatchEvent(event);
      taken = event.defaultPrevented;
      // A drop no zone took, of text or a link, on a text field: typed into it. Files never are,
      // nor anything while the program holds drops off (an edit typed in would be saved into data
      // an import is replacing).
      const field = !taken && !drag.files && !holdsByEvent.has(event) && at.isConnected ? textFieldAt(at) : null;
      const text = field ? textToType(transfer) : '';
      if (text) taken = typeIntoField(field, text, x, y);
    }
    if (!taken) reportUntaken(drag);
    return taken;
  }

  async function readDroppedFile(file) {
    if (file.isDirectory) throw 'folder';
    const pieces = [];
    let offset = 0;
    while (offset < file.size) {
      const length = Math.min(READ_PIECE_BYTES, file.size - offset);
      const piece = await invoke('plugin:drop|read', { token: file.token, offset, length });
      if (piece.byteLength === 0) throw 'changed';
      pieces.push(piece);
      offset += piece.byteLength;
    }
    return new File(pieces, file.name, { type: file.type, lastModified: file.lastModified });
  }

  // The entries, and how many files past the drop's cap the native side did not look at.
  async function readDroppedPiece(file, offset, length) {
    if (file.isDirectory) throw 'folder';
    const wanted = Math.max(0, Math.min(length, READ_PIECE_BYTES, file.size - offset));
    if (wanted === 0) return new Uint8Array(0);
    return new Uint8Array(await invoke('plugin:drop|read', { token: file.token, offset, length: wanted }));
  }

  function entriesOf(description) {
    const entries = description.files.map((file) =>
      Object.freeze({
        name: file.name,
        size: file.size,
        type: file.type,
        lastModified: file.lastModified,
        isDirectory: file.isDirectory,
        getFile: () => readDroppedFile(file),
        // For commands that take the file by token (the tray store reads it natively), and a
        // piece of its bytes (what a check of its type or header needs) without reading it all.
        token: file.token,
        readBytes: (offset, length) => readDroppedPiece(file, offset, length),
      }),
    );
    entries.leftOut = Number(description.leftOut) || 0;
    return entries;
  }

  // The files of a drop event from another program, known while the event is dispatched so that a
  // zone decides there whether it takes the drop; [] for a drop that carried none.
  function droppedFiles(event) {
    const description = dropsByEvent.get(event);
    return description ? entriesOf(description) : [];
  }

  // Why the program holds off drops that would add data as this one lands (an import changing the
  // data: "import"), or null. Known while the drop is dispatched, so a zone refuses it there.
  function dropHold(event) {
    return holdsByEvent.get(event) || null;
  }

  const bridge = Object.freeze({
    metadata: Object.freeze({ currentWindow: Object.freeze({ label: windowLabel }) }),
    invoke,
    listen,
    dispatch,
    droppedFiles,
    dropHold,
    dragOver,
    dragLeave,
    drop,
  });
  Object.defineProperty(window, '__OMBRELUTE_IPC__', { value: bridge, enumerable: false });
  // The page's own window.close() is a close request like the window manager's, so the window's
  // close handling decides (the panel quits by the quit path, the board hides); the view's native
  // close is left to automation sessions closing their browsing context.
  const requestClose = function close() {
    invoke('plugin:window|close', { label: windowLabel }).catch(() => {});
  };
  for (let holder = window; holder; holder = Object.getPrototypeOf(holder)) {
    if (Object.prototype.hasOwnProperty.call(holder, 'close')) {
      Object.defineProperty(holder, 'close', { value: requestClose, writable: false });
    }
  }
  Object.defineProperty(window, '__OMBRELUTE__', {
    value: Object.freeze({ version }),
    enumerable: false,
  });
})(__OMBRELUTE_WINDOW_LABEL__, __OMBRELUTE_VERSION__, __OMBRELUTE_COMMAND_KEY__);
