import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { brandImages } from './branding/brandImages';

// One version for the window title, the back-end and the page.
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();

export default defineConfig({
  plugins: [react(), brandImages()],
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
