// Injected by the desktop shell into the windows that may call commands, before the page runs.
// The shell prepends `const ZARVO_WINDOW_LABEL = "...";` and `const ZARVO_DESCRIPTOR_THRESHOLD = N;`.
//
// Calls travel as fetch requests to the shell's scheme. Where the web process extension gave this
// page its descriptor carriage, a call with a byte argument of ZARVO_DESCRIPTOR_THRESHOLD bytes or
// more travels through it instead (the bytes in a memory file), and a large byte or JSON answer to a
// fetch request arrives as a ticket the carriage redeems for the file's descriptor.
(function () {
  'use strict';
  if (window.__ZARVO_SHELL__) return;
  const IPC = '/__zarvo/ipc/';
  // The carriage is taken out of the page's reach: only this bridge uses it.
  const carriage = window.__ZARVO_CARRIAGE__ || null;
  if (carriage) delete window.__ZARVO_CARRIAGE__;
  const listeners = new Map(); // event name -> Set of handlers
  const closeHandlers = new Set();
  const dropHandlers = new Set();

  function isBytes(v) {
    return v instanceof ArrayBuffer || ArrayBuffer.isView(v);
  }
  function asU8(v) {
    return v instanceof ArrayBuffer ? new Uint8Array(v) : new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  }

  function encode(args, options) {
    const headers = Object.assign({}, (options && options.headers) || {});
    if (isBytes(args)) {
      headers['Content-Type'] = 'application/octet-stream';
      return { headers, body: asU8(args) };
    }
    const parts = [];
    const json = JSON.stringify(args == null ? {} : args, function (key, value) {
      if (isBytes(value)) {
        parts.push(asU8(value));
        return { $zarvoBytes: parts.length - 1 };
      }
      return value;
    });
    if (parts.length === 0) {
      headers['Content-Type'] = 'application/json';
      return { headers, body: json };
    }
    const head = new TextEncoder().encode(json);
    const prefix = new Uint8Array(4);
    new DataView(prefix.buffer).setUint32(0, head.length, true);
    headers['Content-Type'] = 'application/x-zarvo-parts';
    headers['x-zarvo-parts'] = parts.map((p) => p.length).join(',');
    // One contiguous buffer: the shell reads blob-backed bodies poorly.
    let total = 4 + head.length;
    for (const p of parts) total += p.length;
    const body = new Uint8Array(total);
    body.set(prefix, 0);
    body.set(head, 4);
    let at = 4 + head.length;
    for (const p of parts) {
      body.set(p, at);
      at += p.length;
    }
    return { headers, body };
  }

  function notAnswered(e) {
    return 'The desktop application did not answer: ' + (e && e.message ? e.message : String(e));
  }

  const UNREADABLE = 'The desktop application gave an unreadable answer.';

  // A large JSON answer (a long sent history, a large contact list) comes as the slices of its
  // text and is decoded and parsed on a worker of the bridge's own, so that the page's thread is
  // never held by it for long. The slices the carriage's extension filled cannot be handed over,
  // so each goes to the worker as a copy, one per turn of the page's event loop; the value comes
  // back as a copy, a long list in runs of entries, each of which the page takes in a short while.
  // Where no worker can be had the page's thread parses the text.
  let parser = null;
  let parses = 0;
  const parsing = new Map(); // id -> {resolve, reject, runs}
  const PARSER_SOURCE = [
    'const texts = new Map();',
    'onmessage = (e) => {',
    '  const m = e.data;',
    '  if (m.size !== undefined) { texts.set(m.id, { bytes: new Uint8Array(m.size), at: 0 }); return; }',
    '  const text = texts.get(m.id);',
    '  if (!text) return;',
    '  if (m.slice) { text.bytes.set(m.slice, text.at); text.at += m.slice.length; return; }',
    '  texts.delete(m.id);',
    '  let value;',
    '  try { value = JSON.parse(new TextDecoder().decode(text.bytes)); }',
    '  catch (x) { postMessage({ id: m.id, failed: true }); return; }',
    // A long list goes back in runs of entries, each a copy the page takes in a short while.
    '  if (!Array.isArray(value)) { postMessage({ id: m.id, value }); return; }',
    '  for (let at = 0; at < value.length; at += 1000) postMessage({ id: m.id, run: value.slice(at, at + 1000) });',
    '  postMessage({ id: m.id, value: [] });',
    '};',
  ].join('\n');
  const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
  function parseHere(slices) {
    let size = 0;
    for (const slice of slices) size += slice.length;
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const slice of slices) {
      bytes.set(slice, at);
      at += slice.length;
    }
    try {
      return Promise.resolve(JSON.parse(new TextDecoder().decode(bytes)));
    } catch (e) {
      return Promise.reject(UNREADABLE);
    }
  }
  function startParser() {
    const worker = new Worker(URL.createObjectURL(new Blob([PARSER_SOURCE], { type: 'text/javascript' })));
    worker.onmessage = (e) => {
      const waiting = parsing.get(e.data.id);
      if (!waiting) return;
      if (e.data.run) {
        waiting.runs.push(e.data.run);
        return;
      }
      parsing.delete(e.data.id);
      if (e.data.failed) waiting.reject(UNREADABLE);
      else waiting.resolve(waiting.runs.length ? [].concat(...waiting.runs) : e.data.value);
    };
    worker.onerror = () => {
      for (const waiting of parsing.values()) waiting.reject(UNREADABLE);
      parsing.clear();
      if (parser === worker) parser = null;
    };
    return worker;
  }
  async function parseSlices(slices) {
    try {
      if (!parser) parser = startParser();
    } catch (e) {
      return parseHere(slices);
    }
    const worker = parser;
    const id = ++parses;
    const answer = new Promise((resolve, reject) => parsing.set(id, { resolve, reject, runs: [] }));
    let size = 0;
    for (const slice of slices) size += slice.length;
    try {
      worker.postMessage({ id, size });
      for (const slice of slices) {
        worker.postMessage({ id, slice });
        await nextTurn();
      }
      worker.postMessage({ id });
    } catch (e) {
      parsing.delete(id);
      return parseHere(slices);
    }
    return answer;
  }

  // Outcome of the carriage: (kind, payload) as its extension reports it. A large JSON answer comes
  // as the slices of its text.
  function settle(kind, payload, resolve, reject) {
    try {
      if (kind === 'bytes') resolve(payload.buffer);
      else if (kind === 'json-bytes') resolve(payload);
      else if (kind === 'json' && Array.isArray(payload)) parseSlices(payload).then(resolve, reject);
      else if (kind === 'json') resolve(JSON.parse(payload));
      else if (kind === 'error') {
        const value = JSON.parse(payload);
        reject(typeof value === 'string' ? value : JSON.stringify(value));
      } else reject(notAnswered(payload));
    } catch (e) {
      reject(UNREADABLE);
    }
  }

  function viaCarriage(name, args, options) {
    const headers = JSON.stringify((options && options.headers) || {});
    let raw = false;
    let json = '';
    const parts = [];
    if (isBytes(args)) {
      raw = true;
      parts.push(asU8(args));
    } else {
      json = JSON.stringify(args == null ? {} : args, function (key, value) {
        if (isBytes(value)) {
          parts.push(asU8(value));
          return { $zarvoFile: parts.length - 1 };
        }
        return value;
      });
    }
    return new Promise((resolve, reject) => {
      carriage.call(name, json, headers, raw, parts, (kind, payload) => settle(kind, payload, resolve, reject));
    });
  }

  function redeem(ticket) {
    return new Promise((resolve, reject) => {
      carriage.take(ticket, (kind, payload) => settle(kind, payload, resolve, reject));
    });
  }

  // True when a byte value inside the arguments is large enough for the carriage.
  function hasLargeBytes(args) {
    if (isBytes(args)) return asU8(args).length >= ZARVO_DESCRIPTOR_THRESHOLD;
    let large = false;
    JSON.stringify(args == null ? {} : args, function (key, value) {
      if (isBytes(value)) {
        if (asU8(value).length >= ZARVO_DESCRIPTOR_THRESHOLD) large = true;
        return null;
      }
      return value;
    });
    return large;
  }

  async function invoke(name, args, options) {
    // Blob bodies are not carried to the shell: send their bytes instead.
    if (args instanceof Blob) args = new Uint8Array(await args.arrayBuffer());
    if (carriage && hasLargeBytes(args)) return viaCarriage(name, args, options);
    const { headers, body } = encode(args, options);
    if (carriage) headers['x-zarvo-descriptors'] = '1';
    let response;
    try {
      response = await fetch(IPC + encodeURIComponent(name), { method: "POST", headers, body });
    } catch (e) {
      throw notAnswered(e);
    }
    const kind = response.headers.get('x-zarvo-answer');
    if (kind === 'bytes') return await response.arrayBuffer();
    if (kind === 'json-bytes') return new Uint8Array(await response.arrayBuffer());
    const text = await response.text();
    let value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      throw UNREADABLE;
    }
    if (kind === 'ticket' && carriage) return redeem(value.ticket);
    if (kind === 'error') throw typeof value === 'string' ? value : JSON.stringify(value);
    return value;
  }

  function listen(event, handler) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (d) => handler(d);
    set.add(entry);
    return Promise.resolve(function unlisten() {
      set.delete(entry);
    });
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const h of Array.from(set)) {
      try {
        h({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  function closeRequested() {
    if (closeHandlers.size === 0) {
      invoke('quit_zarvo_pdf', {}).catch(() => {});
      return;
    }
    for (const h of Array.from(closeHandlers)) h();
  }

  function fileDrop(e) {
    for (const h of Array.from(dropHandlers)) h(e);
  }

  Object.defineProperty(window, '__ZARVO_SHELL__', {
    value: Object.freeze({
      invoke,
      listen,
      windowLabel: ZARVO_WINDOW_LABEL,
      onCloseRequested(handler) {
        closeHandlers.add(handler);
        return () => closeHandlers.delete(handler);
      },
      onFileDrop(handler) {
        dropHandlers.add(handler);
        return () => dropHandlers.delete(handler);
      },
      // The page let go of large things (closed documents): the web process gives memory back.
      releaseMemory() {
        if (carriage && typeof carriage.release === 'function') carriage.release();
      },
    }),
    configurable: false,
    writable: false,
  });
  // Entry points for the shell's own scripts.
  Object.defineProperty(window, '__ZARVO_SHELL_INTERNAL__', {
    value: Object.freeze({ deliver, closeRequested, fileDrop }),
    configurable: false,
    writable: false,
  });
})();
