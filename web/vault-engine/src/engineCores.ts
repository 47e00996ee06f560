// Which core stands behind each engine: the facade records it as it is made,
// and the package's own test door looks it up. Neither side imports the other.
import type { EngineCore } from "./engineCore";

const cores = new WeakMap<object, EngineCore>();

/** Records the core behind an engine (its constructor calls this). */
export function registerEngineCore(engine: object, core: EngineCore): void {
  cores.set(engine, core);
}

/** The core behind an engine, or undefined for an object no engine constructor recorded. */
export function engineCoreOf(engine: object): EngineCore | undefined {
  return cores.get(engine);
}
