import type { VaultEngine } from "@corvane/vault-engine";
import { useCallback, useSyncExternalStore } from "react";
import type { SessionContext } from "../session/sessionContext";

interface VersionCounter {
  value: number;
  readonly listeners: Set<() => void>;
  stop: (() => void) | null;
}

// One counter per engine; it listens to the engine only while someone listens to it.
const counters = new WeakMap<VaultEngine, VersionCounter>();

function counterOf(engine: VaultEngine): VersionCounter {
  let counter = counters.get(engine);
  if (!counter) {
    counter = { value: 0, listeners: new Set(), stop: null };
    counters.set(engine, counter);
  }
  return counter;
}

function subscribeTo(engine: VaultEngine, listener: () => void): () => void {
  const counter = counterOf(engine);
  counter.listeners.add(listener);
  if (!counter.stop) {
    const bump = () => {
      counter.value += 1;
      for (const each of [...counter.listeners]) each();
    };
    const offUpdated = engine.events.on("index-updated", bump);
    const offIndexed = engine.events.on("indexed", bump);
    counter.stop = () => {
      offUpdated();
      offIndexed();
    };
  }
  return () => {
    counter.listeners.delete(listener);
    if (counter.listeners.size === 0 && counter.stop) {
      counter.stop();
      counter.stop = null;
    }
  };
}

/** A number that grows whenever the vault's index changes ("index-updated" or "indexed"). */
export function useVaultVersion(ctx: Pick<SessionContext, "vault">): number {
  const engine = ctx.vault;
  const subscribe = useCallback((listener: () => void) => subscribeTo(engine, listener), [engine]);
  // The same function from render to render: a new one makes React schedule an effect after every render to note it.
  const snapshot = useCallback(() => counterOf(engine).value, [engine]);
  return useSyncExternalStore(subscribe, snapshot);
}
