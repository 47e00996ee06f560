import { CommandPalette, type OverlayProps } from "./CommandPalette";
import { QuickSwitcher } from "./QuickSwitcher";

/** The workspace's keyboard overlays: the command palette and the quick switcher, each shown while its flag is set. */
export function Overlays({ store }: OverlayProps) {
  return (
    <>
      <CommandPalette store={store} />
      <QuickSwitcher store={store} />
    </>
  );
}
