// Shown in a window without the bridge: reports through its title what it can reach of the
// program (the title is the only thing such a window tells the shell).
const seen = {
  carriage: typeof window.__ZARVO_CARRIAGE__,
  shell: typeof window.__ZARVO_SHELL__,
  globals: Object.getOwnPropertyNames(window).filter((n) => /zarvo/i.test(n)),
};
fetch('/__zarvo/ipc/read_pdf_path', { method: 'POST', headers: { 'x-zarvo-descriptors': '1' }, body: '{}' })
  .then((r) => r.text())
  .then((t) => (seen.call = t), (e) => (seen.call = 'failed: ' + e))
  .finally(() => {
    document.title = 'plain:' + JSON.stringify(seen);
  });
