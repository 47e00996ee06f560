/**
 * A scene of the screenshot gallery: how to bring the real window into one
 * state worth looking at. `scripts/screens` starts the program for each scene
 * (with the seeded demo vault as the last vault, or with an empty data folder),
 * plays it and saves `build/screens/<name>.png`.
 *
 * Scene sets live one per file in `scenes/`, each exporting `scenes`.
 */
import type { DesktopApp } from "../support/app";
import type { PageUi } from "../support/ui";

/** What a scene gets to play with. */
export interface SceneContext {
  readonly app: DesktopApp;
  readonly ui: PageUi;
  /** The vault folder on disk (absent for scenes without a vault). */
  readonly vaultPath?: string;
  /** What the scene's `start` answered, if it has one. */
  readonly started?: SceneStart;
}

/** Helper programs a scene runs beside the program (a fake server, a keyring), and how the program starts with them. */
export interface SceneStart {
  /** Another executable than the shipped one (e.g. the test executable). */
  readonly binary?: string;
  /** Extra environment of the program. */
  readonly env?: Record<string, string>;
  /** Anything else the scene's play needs from its helpers. */
  readonly helpers?: Record<string, unknown>;
  /** Stops the helpers after the shot. */
  stop(): Promise<void>;
}

/** One screen of the gallery. */
export interface Scene {
  /** The file name of the shot, without ".png". */
  name: string;
  /** "demo" (the default): the seeded demo vault is the last vault; "none": an empty data folder. */
  vault?: "demo" | "none";
  /** Starts helpers before the program, in the scene's temporary folder. */
  start?(scratch: string): Promise<SceneStart>;
  /** Brings the window into the state to shoot; the shot is taken when it ends. */
  play(context: SceneContext): Promise<void>;
}
