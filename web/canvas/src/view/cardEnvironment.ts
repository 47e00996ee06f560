import { createContext } from "react";
import type { VaultEngine } from "@corvane/vault-engine";
import type { CanvasController } from "../canvasController";

/** What every card of one canvas view shares: the vault, the canvas's path, the controller and the ways out. */
export interface CardEnvironment {
  vault: Pick<VaultEngine, "resolveLink" | "readNote" | "getNote" | "getEntry" | "getResourceUrl" | "events">;
  controller: CanvasController;
  /** Opens a vault file in the workspace. */
  openFile: (path: string, options: { newTab?: boolean; heading?: string; block?: string }) => void;
  /** Opens an outside address through the link opener, with its notices. */
  openLink: (url: string) => void;
  /** Calls `near` once the element comes within reach of the visible area; answers the function that stops watching. */
  watchNear: (element: Element, near: () => void) => () => void;
}

/** The card environment of the canvas view around a card. */
export const CardEnvironmentContext = createContext<CardEnvironment | null>(null);
