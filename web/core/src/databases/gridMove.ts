/** A cell of a grid: row and column, both from 0. */
export interface GridCell {
  readonly row: number;
  readonly col: number;
}

/** Rows a PageUp or PageDown moves by. */
export const GRID_PAGE_ROWS = 10;

/** Where a navigation key moves the current cell of a grid of `rows` × `cols`, or null for other keys or an empty grid. */
export function gridMove(cell: GridCell, key: string, rows: number, cols: number, ctrl = false): GridCell | null {
  if (rows <= 0 || cols <= 0) return null;
  let { row, col } = cell;
  switch (key) {
    case "ArrowUp":
      row -= 1;
      break;
    case "ArrowDown":
      row += 1;
      break;
    case "ArrowLeft":
      col -= 1;
      break;
    case "ArrowRight":
      col += 1;
      break;
    case "Home":
      col = 0;
      if (ctrl) row = 0;
      break;
    case "End":
      col = cols - 1;
      if (ctrl) row = rows - 1;
      break;
    case "PageUp":
      row -= GRID_PAGE_ROWS;
      break;
    case "PageDown":
      row += GRID_PAGE_ROWS;
      break;
    default:
      return null;
  }
  return { row: Math.min(Math.max(row, 0), rows - 1), col: Math.min(Math.max(col, 0), cols - 1) };
}
