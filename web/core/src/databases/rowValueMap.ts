import type { PropertyValue } from "./databaseModel";

/**
 * A row's typed values by property key: one list per row beside one shared
 * key index, so thousands of rows do not each carry a hash table.
 */
export class RowValueMap implements ReadonlyMap<string, PropertyValue> {
  constructor(
    private readonly slots: ReadonlyMap<string, number>,
    private readonly list: readonly PropertyValue[],
  ) {}

  get size(): number {
    return this.slots.size;
  }

  get(key: string): PropertyValue | undefined {
    const slot = this.slots.get(key);
    return slot === undefined ? undefined : this.list[slot];
  }

  has(key: string): boolean {
    return this.slots.has(key);
  }

  forEach(callback: (value: PropertyValue, key: string, map: ReadonlyMap<string, PropertyValue>) => void, thisArg?: unknown): void {
    for (const [key, slot] of this.slots) callback.call(thisArg, this.list[slot], key, this);
  }

  *entries(): MapIterator<[string, PropertyValue]> {
    for (const [key, slot] of this.slots) yield [key, this.list[slot]];
  }

  keys(): MapIterator<string> {
    return this.slots.keys();
  }

  *values(): MapIterator<PropertyValue> {
    for (const slot of this.slots.values()) yield this.list[slot];
  }

  [Symbol.iterator](): MapIterator<[string, PropertyValue]> {
    return this.entries();
  }
}
