// The six tabs of the main window's ribbon.

export const RIBBON_TABS = ['Home', 'View', 'Pages', 'Sign', 'Files & Mail', 'About'] as const;
export type RibbonTab = (typeof RIBBON_TABS)[number];
