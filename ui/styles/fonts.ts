// Font stacks for text drawn on canvases. Segoe UI and Tahoma are Windows fonts; where they are
// missing, Noto covers Latin, Thai and Chinese.

export const UI_FONT_STACK = "'Segoe UI', 'Noto Sans', 'Noto Sans Thai', 'Noto Sans CJK SC', Arial, sans-serif";
export const TAHOMA_FONT_STACK = "Tahoma, 'Noto Sans', 'Noto Sans Thai', 'Noto Sans CJK SC', sans-serif";
