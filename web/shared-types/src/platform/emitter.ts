/** A listener of one event, receiving its payload. */
export type Listener<T> = (payload: T) => void;

/**
 * A typed event emitter. `Events` maps each event name to its payload type; a
 * function registered twice under one name is one listener.
 */
export class Emitter<Events extends { [K in keyof Events]: unknown }> {
  private readonly listeners = new Map<keyof Events, Set<Listener<never>>>();

  /** Adds a listener; answers the function that removes it. */
  on<K extends keyof Events>(event: K, listener: Listener<Events[K]>): () => void {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(listener as Listener<never>);
    return () => {
      const current = this.listeners.get(event);
      if (!current) return;
      current.delete(listener as Listener<never>);
      if (current.size === 0) this.listeners.delete(event);
    };
  }

  /** Adds a listener that removes itself before its first call. */
  once<K extends keyof Events>(event: K, listener: Listener<Events[K]>): () => void {
    const off = this.on(event, (payload) => {
      off();
      listener(payload);
    });
    return off;
  }

  /**
   * Calls the listeners of `event` registered when the emission starts, in the
   * order they were added; one that throws is logged and the others still run.
   */
  emit<K extends keyof Events>(event: K, payload: Events[K]): void {
    const set = this.listeners.get(event);
    if (!set) return;
    for (const listener of [...set]) {
      try {
        (listener as Listener<Events[K]>)(payload);
      } catch (error) {
        console.error(`[corvane] listener for "${String(event)}" threw`, error);
      }
    }
  }

  /** Removes every listener of every event. */
  clear(): void {
    this.listeners.clear();
  }
}
