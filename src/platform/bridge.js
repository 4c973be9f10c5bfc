// Injected by the desktop shell into the windows that may call commands, before the page runs.
// The shell prepends `const ZARVO_WINDOW_LABEL = "...";`.
(function () {
  'use strict';
  if (window.__ZARVO_SHELL__) return;
  const IPC = '/__zarvo/ipc/';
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

  async function invoke(name, args, options) {
    // Blob bodies are not carried to the shell: send their bytes instead.
    if (args instanceof Blob) args = new Uint8Array(await args.arrayBuffer());
    const { headers, body } = encode(args, options);
    let response;
    try {
      response = await fetch(IPC + encodeURIComponent(name), { method: "POST", headers, body });
    } catch (e) {
      throw 'The desktop application did not answer: ' + (e && e.message ? e.message : String(e));
    }
    const kind = response.headers.get('x-zarvo-answer');
    if (kind === 'bytes') return await response.arrayBuffer();
    if (kind === 'json-bytes') return new Uint8Array(await response.arrayBuffer());
    const text = await response.text();
    let value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      throw 'The desktop application gave an unreadable answer.';
    }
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
