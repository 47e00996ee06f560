const LEAF_SIZE = 12;
const MAX_DEPTH = 16;

interface QuadNode {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  items: number[] | null;
  children: QuadNode[] | null;
}

/** A point quadtree over node centres, for hit-testing without scanning every node. */
export class NodeQuadtree {
  readonly #root: QuadNode | null;
  readonly #xs: ArrayLike<number>;
  readonly #ys: ArrayLike<number>;

  constructor(xs: ArrayLike<number>, ys: ArrayLike<number>) {
    this.#xs = xs;
    this.#ys = ys;
    const count = xs.length;
    if (count === 0) {
      this.#root = null;
      return;
    }
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    const all: number[] = [];
    for (let index = 0; index < count; index += 1) {
      const x = xs[index];
      const y = ys[index];
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      all.push(index);
      if (x < x0) x0 = x;
      if (y < y0) y0 = y;
      if (x > x1) x1 = x;
      if (y > y1) y1 = y;
    }
    this.#root = all.length === 0 ? null : this.#build(all, x0, y0, x1, y1, 0);
  }

  #build(items: number[], x0: number, y0: number, x1: number, y1: number, depth: number): QuadNode {
    if (items.length <= LEAF_SIZE || depth >= MAX_DEPTH) return { x0, y0, x1, y1, items, children: null };
    const mx = (x0 + x1) / 2;
    const my = (y0 + y1) / 2;
    const quarters: number[][] = [[], [], [], []];
    for (const index of items) quarters[(this.#xs[index] >= mx ? 1 : 0) + (this.#ys[index] >= my ? 2 : 0)].push(index);
    const children = [
      this.#build(quarters[0], x0, y0, mx, my, depth + 1),
      this.#build(quarters[1], mx, y0, x1, my, depth + 1),
      this.#build(quarters[2], x0, my, mx, y1, depth + 1),
      this.#build(quarters[3], mx, my, x1, y1, depth + 1),
    ];
    return { x0, y0, x1, y1, items: null, children };
  }

  /** Calls `visit` with every node index whose centre may lie within `reach` of (x, y). */
  near(x: number, y: number, reach: number, visit: (index: number) => void): void {
    const root = this.#root;
    if (!root) return;
    const stack = [root];
    while (stack.length > 0) {
      const quad = stack.pop()!;
      if (x + reach < quad.x0 || x - reach > quad.x1 || y + reach < quad.y0 || y - reach > quad.y1) continue;
      if (quad.items) for (const index of quad.items) visit(index);
      else if (quad.children) stack.push(...quad.children);
    }
  }
}
