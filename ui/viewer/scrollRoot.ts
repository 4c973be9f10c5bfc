// The scrolling element that page stages measure themselves against (the page scroll area, or the
// thumbnail list for thumbnails).

import { createContext } from 'react';

export const ScrollRootContext = createContext<{ current: HTMLElement | null }>({ current: null });
