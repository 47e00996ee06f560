// Databases: the `database` view with its layouts and settings, the database commands and the template gallery.
import "./databaseColors.css";
import "./database.css";
import "./templateGallery.css";
export { databaseViewDefinition, DATABASE_VIEW_TYPE } from "./databaseViewDefinition";
export { closeTemplateGallery, openTemplateGallery } from "./templateGalleryState";
export { newDatabase, openDatabase, registerDatabaseCommands } from "./databaseCommands";
export { TemplateGalleryHost } from "./TemplateGallery";
