// Every scene of the gallery, gathered from the scene sets in scenes/ by
// Vite's glob import, so a new set needs no registration.
import type { Scene } from "./scene";

declare global {
  interface ImportMeta {
    glob<T>(pattern: string, options: { eager: true }): Record<string, T>;
  }
}

const sets = import.meta.glob<{ scenes: Scene[] }>("./scenes/*.ts", { eager: true });

/** All scenes, by set file and then in each set's order. */
export function allScenes(): Scene[] {
  const scenes: Scene[] = [];
  const seen = new Set<string>();
  for (const path of Object.keys(sets).sort()) {
    for (const scene of sets[path]!.scenes) {
      if (seen.has(scene.name)) throw new Error(`two scenes are named ${scene.name}`);
      seen.add(scene.name);
      scenes.push(scene);
    }
  }
  return scenes;
}
