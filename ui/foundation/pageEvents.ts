// Events between the page's own screens: plain DOM events that the back-end never sees.

export const OFFICE_COMPONENTS_READY = 'zarvo-office-components-ready';
export const ZIP_SHARE_VERIFIED = 'zarvo-zip-share-verified';
export const PAGE_RENDERED = 'zarvo-page-rendered';

/** What a page host reports when it has finished drawing a page. */
export interface PageRenderedDetail {
  pdf: unknown;
  page: number;
  scale: number;
  rotation: number;
}

function onWindowEvent(name: string, handler: () => void): () => void {
  const listener = () => handler();
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

/** The office component has been installed and verified. */
export function emitOfficeComponentsReady(): void {
  window.dispatchEvent(new Event(OFFICE_COMPONENTS_READY));
}
export function onOfficeComponentsReady(handler: () => void): () => void {
  return onWindowEvent(OFFICE_COMPONENTS_READY, handler);
}

/** The share server was verified in the share settings. */
export function emitZipShareVerified(): void {
  window.dispatchEvent(new Event(ZIP_SHARE_VERIFIED));
}
export function onZipShareVerified(handler: () => void): () => void {
  return onWindowEvent(ZIP_SHARE_VERIFIED, handler);
}

/** Dispatched on the page element just drawn; it bubbles to the scroll container. */
export function emitPageRendered(element: Element, detail: PageRenderedDetail): void {
  element.dispatchEvent(new CustomEvent<PageRenderedDetail>(PAGE_RENDERED, { detail, bubbles: true }));
}
export function onPageRendered(container: EventTarget, handler: (detail: PageRenderedDetail, target: EventTarget | null) => void): () => void {
  const listener = (e: Event) => handler((e as CustomEvent<PageRenderedDetail>).detail, e.target);
  container.addEventListener(PAGE_RENDERED, listener);
  return () => container.removeEventListener(PAGE_RENDERED, listener);
}
