import { readFileSync } from 'node:fs';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { brandImages } from './branding/brandImages';

/**
 * The page's first script: document/earlyWorker.ts, built as an entry of its own (the application's
 * bundle imports it from there, so the page runs it once) and loaded from index.html ahead of the
 * bundle, asynchronously, so that it runs while the bundle still loads.
 */
function earlyWorkerScript(): Plugin {
  return {
    name: 'early-worker-script',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const chunk = Object.values(ctx.bundle ?? {}).find((c) => c.type === 'chunk' && c.isEntry && c.name === 'earlyWorker');
        if (!chunk) return [];
        return [{ tag: 'script', attrs: { type: 'module', async: true, crossorigin: true, src: `/${chunk.fileName}` }, injectTo: 'head-prepend' }];
      },
    },
  };
}

// One version for the window title, the back-end and the page.
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();

export default defineConfig({
  plugins: [react(), brandImages(), earlyWorkerScript()],
  define: { __APP_VERSION__: JSON.stringify(version) },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    // One style sheet for both windows: the style files that screens import (also screens loaded
    // on first use) join the base sheet instead of becoming sheets of their own.
    cssCodeSplit: false,
    rollupOptions: {
      input: { index: 'index.html', earlyWorker: 'document/earlyWorker.ts' },
      output: {
        // The one style sheet keeps the entry's name, /assets/index-(hash).css.
        assetFileNames: (asset) => (asset.names.includes('style.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]'),
      },
    },
  },
  worker: { format: 'es' },
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'tests/browser/**'],
    environment: 'node',
    // A guard against a test that hangs, not a speed target: the pdf-lib cases parse and write
    // whole documents, which on a machine shared by many jobs takes several times its usual second.
    testTimeout: 30_000,
    // Tests that check what the page lets go of call the collector.
    poolOptions: { forks: { execArgv: ['--expose-gc'] } },
  },
});
