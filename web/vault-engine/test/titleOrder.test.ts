import { describe, expect, it } from "vitest";
import { TitleOrder, compareTitles, type Titled } from "../src/titleOrder";

interface Item extends Titled {
  readonly id: number;
}

/** A small seeded generator, so that a failure can be repeated. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) & 0x7fffffff;
    return state / 0x80000000;
  };
}

const TITLES = ["alpha", "Alpha", "álpha", "beta", "Beta 2", "beta 10", "", "Ölberg", "zebra", "Zürich", "éclair", "eclair", "10 things", "2 things", "ß", "ss"];

/** Every ranked item's rank against the locale order of the live items' titles. */
function expectRanksInOrder(live: readonly Item[]): void {
  for (const item of live) expect(item.ranked).toBe(true);
  expectRanksTrue(live);
}

/** The items' ranks against the locale order of their titles. */
function expectRanksTrue(items: readonly Item[]): void {
  const sorted = [...items].sort((a, b) => compareTitles(a.title, b.title));
  for (let i = 1; i < sorted.length; i++) {
    const order = compareTitles(sorted[i - 1].title, sorted[i].title);
    if (order === 0) expect(sorted[i].titleRank).toBe(sorted[i - 1].titleRank);
    else expect(sorted[i].titleRank).toBeGreaterThan(sorted[i - 1].titleRank);
  }
}

describe("TitleOrder", () => {
  it("numbers titles in locale order through additions and removals, ranked in slices or at once", () => {
    const next = random(42);
    const order = new TitleOrder<Item>();
    const live: Item[] = [];
    let id = 0;
    const make = (): Item => ({ id: id++, title: TITLES[Math.floor(next() * TITLES.length)] + (next() < 0.5 ? "" : String(Math.floor(next() * 5))), titleRank: 0, ranked: false });
    for (let round = 0; round < 40; round++) {
      const adds = Math.floor(next() * 30);
      for (let i = 0; i < adds; i++) {
        const item = make();
        order.add(item);
        live.push(item);
      }
      const removals = Math.floor(next() * 10);
      for (let i = 0; i < removals && live.length > 0; i++) {
        const gone = live.splice(Math.floor(next() * live.length), 1)[0];
        order.remove(gone);
        expect(gone.ranked).toBe(false);
      }
      if (round % 3 === 0) {
        // In slices, as the background fill does.
        while (order.waitingCount > 0) order.rank(7);
      }
      order.rank();
      expect(order.dirty).toBe(false);
      expectRanksInOrder(live);
    }
    order.clear();
    expect(live.every((item) => !item.ranked)).toBe(true);
  });

  it("keeps the ranks true between the slices of a ranking, with items coming and going meanwhile", () => {
    const next = random(7);
    const order = new TitleOrder<Item>();
    const live: Item[] = [];
    const gone: Item[] = [];
    let id = 0;
    const make = (): Item => ({ id: id++, title: TITLES[Math.floor(next() * TITLES.length)] + " " + Math.floor(next() * 50), titleRank: 0, ranked: false });
    const addSome = (count: number) => {
      for (let i = 0; i < count; i++) {
        const item = make();
        order.add(item);
        live.push(item);
      }
    };
    addSome(300);
    order.rank();
    addSome(500);
    let slices = 0;
    while (order.dirty) {
      order.rank(25);
      slices++;
      // What a search compares by rank: every ranked item against every other.
      expectRanksTrue(live.filter((item) => item.ranked));
      for (const item of gone) expect(item.ranked).toBe(false);
      if (slices % 5 === 0 && slices < 400) {
        // Taken out while waiting or while ranked, and one taken out and added again.
        for (let i = 0; i < 3; i++) gone.push(live.splice(Math.floor(next() * live.length), 1)[0]);
        for (const item of gone.slice(-3)) order.remove(item);
        const again = gone.pop()!;
        order.add(again);
        live.push(again);
        addSome(2);
      }
    }
    expect(slices).toBeGreaterThan(100);
    expectRanksInOrder(live);
    for (const item of gone) expect(item.ranked).toBe(false);
  });

  it("leaves added items unranked until they are ranked", () => {
    const order = new TitleOrder<Item>();
    const first: Item = { id: 1, title: "b", titleRank: 0, ranked: false };
    order.add(first);
    order.rank();
    const second: Item = { id: 2, title: "a", titleRank: 0, ranked: false };
    order.add(second);
    expect(second.ranked).toBe(false);
    expect(order.waitingCount).toBe(1);
    order.rank();
    expect(second.titleRank).toBeLessThan(first.titleRank);
  });
});
