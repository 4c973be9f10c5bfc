// Builds the benchmark's page: the page's own compression and merge code, nothing else.
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const modules = fileURLToPath(new URL('../../ui/node_modules/', import.meta.url));

export default {
  root: `${here}harness`,
  base: './',
  logLevel: 'warn',
  // The harness folder has no packages of its own: the page's, exactly as the page builds them.
  resolve: {
    alias: {
      'pdf-lib': `${modules}pdf-lib/es/index.js`,
      '@cantoo/pdf-lib': `${modules}@cantoo/pdf-lib/es/index.js`,
    },
  },
  // The page's modules start module workers (the viewer's parsing runner), as in the page's own build.
  worker: { format: 'es' },
  build: { outDir: process.env.ZARVO_BENCH_OUT, emptyOutDir: true, target: 'es2022', chunkSizeWarningLimit: 8192 },
};
