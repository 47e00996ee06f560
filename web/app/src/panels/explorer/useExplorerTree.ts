import type { TreeFolderNode, VaultEngine } from "@corvane/vault-engine";
import { useEffect, useState } from "react";

/** The engine events after which the explorer reads the tree again. */
const TREE_EVENTS = ["index-updated", "file-created", "file-deleted", "file-renamed", "indexed"] as const;

/** The vault's file tree, read again whenever the engine reports a change. */
export function useExplorerTree(vault: VaultEngine): TreeFolderNode {
  const [tree, setTree] = useState(() => vault.getTree());
  useEffect(() => {
    const reread = () => setTree(vault.getTree());
    reread();
    const offs = TREE_EVENTS.map((name) => vault.events.on(name, reread));
    return () => {
      for (const off of offs) off();
    };
  }, [vault]);
  return tree;
}
