// Font faces that the page can let go of.
//
// WebKit keeps a font face for the page's whole life once script has asked for its `loaded`
// promise (or called `load()`, which answers the same promise): the promise is held by the page's
// global object and resolves to the face, which in turn owns the promise, so neither is ever
// collected, nor the font's bytes in the engine. pdf.js waits on that promise for every font it
// adds, so every embedded or standard font of every document ever opened stayed in the web process
// after its document was closed.
//
// pdf.js makes its faces from a font's bytes, or from the names of local fonts (`local(...)`) for
// fonts a file names but does not embed. The engine reads a face made from bytes when it is made:
// its `status` is "loaded" or "error" at once (or soon after, for a large font). So for those,
// `loaded` and `load()` answer a promise of the page's own that follows `status`. A face from
// names is loaded through the font set it was added to (`document.fonts.load`, whose promise the
// engine lets go once it is settled), then followed the same way. The engine's promise is used
// only where neither applies (a face outside the font set, a face from a URL waited on before
// anything loads it): only the engine knows when those loadings end.

// How often a face still being read is looked at again.
const STATUS_POLL_MS = 10;

type FontFaceClass = typeof FontFace;
type FontSet = Pick<FontFaceSet, 'has' | 'load'>;

function settled(face: FontFace): Promise<FontFace> {
  return new Promise((resolve, reject) => {
    const look = () => {
      if (face.status === 'loaded') resolve(face);
      else if (face.status === 'error') reject(new DOMException(`The font "${face.family}" could not be read.`, 'SyntaxError'));
      else setTimeout(look, STATUS_POLL_MS);
    };
    look();
  });
}

/** The face as a CSS font value for `FontFaceSet.load`. */
export function fontSpec(face: Pick<FontFace, 'family' | 'style' | 'weight'>): string {
  const family = face.family.replace(/["\\]/g, '\\$&').replace(/\n/g, '\\a ');
  return `${face.style} ${face.weight} 16px "${family}"`;
}

const pageFontSet = (): FontSet | undefined => (typeof document === 'undefined' ? undefined : document.fonts);

/** A font face class whose faces never hand out the engine's `loaded` promise where they can do without. */
export function collectableFontFace(Native: FontFaceClass, fontSet: () => FontSet | undefined = pageFontSet): FontFaceClass {
  class CollectableFontFace extends Native {
    readonly #fromBytes: boolean;

    constructor(family: string, source: string | BufferSource, descriptors?: FontFaceDescriptors) {
      super(family, source, descriptors);
      this.#fromBytes = typeof source !== 'string';
    }

    override get loaded(): Promise<FontFace> {
      return this.#fromBytes || this.status === 'loaded' || this.status === 'error' ? settled(this) : super.loaded;
    }

    override load(): Promise<FontFace> {
      if (this.#fromBytes) return settled(this);
      const set = fontSet();
      if (!set?.has(this)) return super.load();
      return set.load(fontSpec(this)).then(
        () => (this.status === 'unloaded' ? super.load() : settled(this)),
        () => super.load(),
      );
    }
  }
  return CollectableFontFace;
}

const made = new WeakSet<object>();

/** Puts the collectable class in place of the scope's `FontFace` (once; where the scope has one). */
export function installCollectableFontFaces(scope: { FontFace?: FontFaceClass } = globalThis): void {
  const Native = scope.FontFace;
  if (typeof Native !== 'function' || made.has(Native)) return;
  const Collectable = collectableFontFace(Native);
  made.add(Collectable);
  scope.FontFace = Collectable;
}
