import type { ViewDefinition } from "./viewTypes";

/** The page's view types. */
export interface ViewRegistry {
  /** Adds or replaces the definition of its type; the answer removes it while it is still the one registered. */
  register(definition: ViewDefinition): () => void;
  /** Registers a list in order; the answer removes them all. */
  registerAll(definitions: readonly ViewDefinition[]): () => void;
  get(type: string): ViewDefinition | undefined;
  /** Every definition in registration order. */
  list(): ViewDefinition[];
}

/** Creates an empty registry; the page uses the one `viewRegistry`, tests make their own. */
export function createViewRegistry(): ViewRegistry {
  const definitions = new Map<string, ViewDefinition>();
  const register = (definition: ViewDefinition) => {
    definitions.set(definition.type, definition);
    return () => {
      if (definitions.get(definition.type) === definition) definitions.delete(definition.type);
    };
  };
  return {
    register,
    registerAll(list) {
      const removers = list.map(register);
      return () => {
        for (const remove of removers) remove();
      };
    },
    get: (type) => definitions.get(type),
    list: () => [...definitions.values()],
  };
}

/** The page's one view registry, filled once when the page starts. */
export const viewRegistry: ViewRegistry = createViewRegistry();
