// One row of the translation table: an English text and its Thai and Simplified Chinese forms.
// A screen keeps the rows of its own texts in a file named "translationRows.ts" in its folder that
// exports them as `rows` (a list of these); the table gathers every such file.

export type TranslationRow = readonly [english: string, thai: string, chinese: string];
