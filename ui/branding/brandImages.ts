// The product logo's images, drawn at build time from our own SVG source (zarvo-pdf.svg) with
// rsvg-convert (Debian's librsvg2-bin):
// - "virtual:brand-logo" answers the address of the 256-pixel square logo that `BrandLogo` shows;
//   the build writes it as /assets/zarvo-pdf-square-(hash).png.
// - The build also writes the 1024-pixel logo as /zarvo-pdf.png, which nothing refers to.
// Outside a build (the unit tests) the module answers the SVG itself as a data address, so that
// they need no rasterizer.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const SOURCE = fileURLToPath(new URL('./zarvo-pdf.svg', import.meta.url));
const MODULE = 'virtual:brand-logo';
const RESOLVED = '\0brand-logo';
export const SQUARE_SIZE = 256;
export const LARGE_SIZE = 1024;

/** The logo as a PNG of size × size pixels. */
export function renderLogo(size: number): Buffer {
  try {
    return execFileSync('rsvg-convert', ['--width', String(size), '--height', String(size), '--format', 'png', SOURCE], { maxBuffer: 64 * 1024 * 1024 });
  } catch (error) {
    throw new Error(`The logo could not be drawn with rsvg-convert (Debian package librsvg2-bin): ${(error as Error).message}`);
  }
}

export function brandImages(): Plugin {
  let building = false;
  return {
    name: 'zarvo-brand-images',
    configResolved(config) {
      building = config.command === 'build' && !process.env.VITEST;
    },
    resolveId(id) {
      return id === MODULE ? RESOLVED : null;
    },
    load(id) {
      if (id !== RESOLVED) return null;
      this.addWatchFile(SOURCE);
      if (!building) return `export default ${JSON.stringify(`data:image/svg+xml;base64,${readFileSync(SOURCE).toString('base64')}`)};`;
      const ref = this.emitFile({ type: 'asset', name: 'zarvo-pdf-square.png', source: renderLogo(SQUARE_SIZE) });
      return `export default import.meta.ROLLUP_FILE_URL_${ref};`;
    },
    generateBundle() {
      if (building) this.emitFile({ type: 'asset', fileName: 'zarvo-pdf.png', source: renderLogo(LARGE_SIZE) });
    },
  };
}
