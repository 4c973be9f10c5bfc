// The three compression levels and how sizes are shown.

export type CompressionLevelId = 'extreme' | 'recommended' | 'low';

export interface CompressionLevel {
  id: CompressionLevelId;
  name: string;
  description: string;
  /** JPEG quality, 0 to 1. */
  quality: number;
  /** Images are scaled down to this longest edge in pixels. */
  edge: number;
}

export const COMPRESSION_LEVELS: readonly CompressionLevel[] = [
  { id: 'extreme', name: 'Extreme compression', description: 'Lower quality, highest compression', quality: 0.35, edge: 900 },
  { id: 'recommended', name: 'Recommended compression', description: 'Good quality, balanced compression', quality: 0.68, edge: 1600 },
  { id: 'low', name: 'Low compression', description: 'High quality, lower compression', quality: 0.9, edge: 3000 },
];

export function compressionLevel(id: CompressionLevelId): CompressionLevel {
  return COMPRESSION_LEVELS.find((level) => level.id === id)!;
}

/** "n B" below 1 KB, "n.n KB" below 1 MB, else "n.nn MB". */
export function formatFileSize(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1_048_576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1_048_576).toFixed(2)} MB`;
}

/** The target size of an image at a level: scaled so its longest edge is at most the level's, never up. */
export function targetImageSize(width: number, height: number, edge: number): { width: number; height: number } {
  const scale = Math.min(1, edge / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}
