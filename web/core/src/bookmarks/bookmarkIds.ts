const ID_RANDOM_LENGTH = 6;
const BASE = 36;

/** A new bookmark id: "bm_", the time in base 36 and six random base-36 characters, drawn again until unused. */
export function newBookmarkId(used: ReadonlySet<string>, now: number, random: () => number = Math.random): string {
  for (;;) {
    let tail = "";
    for (let index = 0; index < ID_RANDOM_LENGTH; index++) tail += Math.floor(random() * BASE).toString(BASE);
    const id = `bm_${Math.max(0, Math.floor(now)).toString(BASE)}${tail}`;
    if (!used.has(id)) return id;
  }
}
