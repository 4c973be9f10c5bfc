declare const __APP_VERSION__: string;

/** The address of the square product logo (drawn at build time, see branding/brandImages.ts). */
declare module 'virtual:brand-logo' {
  const address: string;
  export default address;
}
