// The properties panel: rows from the frontmatter, types and their conversions, edits, and the panel itself.
export { convertPropertyValue, PROPERTY_TYPES, propertyTypeInfo, type PropertyTypeInfo } from "./propertyTypes";
export { invalidYamlBanner, PROPERTIES_SCAN_CHARS, readProperties, rowType, type PropertiesReading, type PropertyRow } from "./propertyRows";
export { addProperty, newPropertyType, renameProperty, setProperty, yamlKey } from "./propertyEdits";
export { chipItems, listItems } from "./chipItems";
export { linkValueTarget } from "./linkValueTarget";
export { COLLAPSED_KEY, PROPERTIES_REREAD_MS, PropertiesPanel, type PropertiesPanelContext, type PropertiesPanelProps } from "./PropertiesPanel";
export { PropertyValueEditor, type PropertyValueEditorProps } from "./PropertyValueEditor";
export { editorTextOf, replaceEditorText } from "./editorReplacement";
