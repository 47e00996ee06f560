import { propertyLabel, type DatabaseProperty } from "@corvane/core";
import { EmptyState, Select } from "@corvane/ui";

/** The empty state of a layout that lacks its property, with a choice that sets it. */
export function ChooseProperty({
  icon,
  title,
  text,
  noneText,
  choiceLabel,
  candidates,
  onChoose,
}: {
  icon: "split-right" | "calendar";
  title: string;
  text: string;
  noneText: string;
  choiceLabel: string;
  candidates: readonly DatabaseProperty[];
  onChoose: (key: string) => void;
}) {
  return (
    <EmptyState
      className="crdb-choose"
      icon={icon}
      title={title}
      description={candidates.length === 0 ? noneText : text}
      action={
        candidates.length === 0 ? undefined : (
          <Select
            aria-label={choiceLabel}
            value=""
            options={[{ value: "", label: choiceLabel, disabled: true }, ...candidates.map((property) => ({ value: property.key, label: propertyLabel(property) }))]}
            onChange={(key) => {
              if (key !== "") onChoose(key);
            }}
          />
        )
      }
    />
  );
}
