// The board's tray grid: square tiles in columns at least 148 px wide with 24 px gaps, and the
// expansion panel that takes a full row right below the expanded tile's row.

export const TRAY_GRID_MIN_TILE_PX = 148;
export const TRAY_GRID_GAP_PX = 24;
/** How long after a resize of the grid its column count is read again. */
export const TRAY_GRID_RESIZE_SETTLE_MS = 150;

export function trayGridColumnCount(gridWidth: number): number {
  if (!Number.isFinite(gridWidth)) return 1;
  return Math.max(1, Math.floor((gridWidth + TRAY_GRID_GAP_PX) / (TRAY_GRID_MIN_TILE_PX + TRAY_GRID_GAP_PX)));
}

/**
 * CSS grid rows (from 1) of the tiles and of the panel when the tile at `expandedIndex` is
 * expanded: tiles up to its row keep their row, the panel takes the next one, later tiles move
 * one row down. Null when nothing is expanded.
 */
export function trayGridPlacement(
  tileCount: number,
  columns: number,
  expandedIndex: number | null,
): { tileRows: number[]; panelRow: number } | null {
  if (expandedIndex === null || expandedIndex < 0 || expandedIndex >= tileCount) return null;
  const c = Math.max(1, columns);
  const expandedRow = Math.floor(expandedIndex / c);
  const tileRows = Array.from({ length: tileCount }, (_, index) => {
    const row = Math.floor(index / c);
    return row <= expandedRow ? row + 1 : row + 2;
  });
  return { tileRows, panelRow: expandedRow + 2 };
}
