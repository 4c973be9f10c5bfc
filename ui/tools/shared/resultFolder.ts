// Which folder the saved-result line shows for a saved path.

const FILE_RESULT = /\.(pdf|docx|xlsx|pptx)$/i;

/**
 * The folder that holds a saved file (a path ending in .pdf, .docx, .xlsx or .pptx that contains
 * "\" or "/"): the part before the last separator, or the root itself with its separator for a file
 * directly in a drive root ("C:\a.pdf") or in the root folder ("/a.pdf"). Any other path (the new
 * folder of a multi-file save) is the folder itself.
 */
export function resultFolderOf(path: string): string {
  if (!FILE_RESULT.test(path)) return path;
  const at = Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
  if (at < 0) return path;
  const folder = path.slice(0, at);
  if (folder === '' || /^[A-Za-z]:$/.test(folder)) return path.slice(0, at + 1);
  return folder;
}
