import { useEffect, useState, useSyncExternalStore } from "react";
import { SETTINGS_SECTIONS, settingsPageFor, settingsPagesVersion, subscribeSettingsPages, type SettingsSectionInfo } from "./settingsPages";

// What each page's availability check answered, kept for the page's life: it is asked once.
const answers = new Map<string, boolean>();
const pending = new Map<string, Promise<boolean>>();

function ask(id: string, check: () => Promise<boolean>): Promise<boolean> {
  let question = pending.get(id);
  if (!question) {
    question = check().then(
      (answer) => answer === true,
      () => false,
    );
    pending.set(id, question);
    void question.then((answer) => answers.set(id, answer));
  }
  return question;
}

/**
 * The pages the dialog lists: those with a registered page whose availability
 * check (if any) answered yes. The sync page also needs the native shell. Until
 * a check answers, its page is left out.
 */
export function useVisibleSections(inShell: boolean): readonly SettingsSectionInfo[] {
  const version = useSyncExternalStore(subscribeSettingsPages, settingsPagesVersion);
  const [, setAnswered] = useState(0);
  useEffect(() => {
    let live = true;
    for (const section of SETTINGS_SECTIONS) {
      const check = settingsPageFor(section.id)?.available;
      if (!check || answers.has(section.id)) continue;
      void ask(section.id, check).then(() => {
        if (live) setAnswered((count) => count + 1);
      });
    }
    return () => {
      live = false;
    };
  }, [version]);
  return SETTINGS_SECTIONS.filter((section) => {
    const page = settingsPageFor(section.id);
    if (!page) return false;
    if (section.id === "sync" && !inShell) return false;
    return page.available ? answers.get(section.id) === true : true;
  });
}
