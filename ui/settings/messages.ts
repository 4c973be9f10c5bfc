// The texts the user reads for the back-end's update and component failure codes.

import { errorText } from '../foundation/bridge';

/** Failure codes of the update and tool-file commands, as the maintenance panel shows them. */
export const updateErrorMessages: Readonly<Record<string, string>> = {
  UPDATE_BASE_INSTALL_INCOMPLETE: 'Full update did not finish. Check for Updates to retry.',
  UPDATE_FULL_RETRY_REQUIRED: 'Full update did not finish. Check for Updates to retry.',
  PATCH_BASE_MISMATCH: 'The installed base has changed. Check for Updates to use Full update.',
  UPDATE_SERVICE_NOT_CONFIGURED: 'The update service is not configured yet.',
  UPDATE_CONNECTION_ERROR: 'Unable to check updates. Check your connection and retry.',
  UPDATE_SIGNATURE_INVALID: 'Update information could not be verified. Nothing was installed.',
  UPDATE_MANIFEST_INVALID: 'Update information is invalid. Nothing was installed.',
  UPDATE_ROLLBACK_REJECTED: 'An older update feed was rejected.',
  UPDATE_CHECKSUM_FAILED: 'The downloaded update could not be verified.',
  UPDATE_CHECK_REQUIRED: 'Check for updates again before downloading.',
  UPDATE_NOT_NEWER: 'No newer update is available.',
  UPDATE_INSTALL_CANCELLED: 'The system did not approve installation. Your documents are still open. Retry when ready.',
  UPDATE_INSTALL_FAILED: 'Unable to start installation. Your documents are still open.',
  COMPONENT_DOWNLOAD_FAILED: 'Download failed. Check your connection and retry.',
  COMPONENT_CHECKSUM_FAILED: 'The download could not be verified. Please retry.',
  COMPONENT_INSTALL_BUSY: 'Close active conversions and retry tool setup.',
  COMPONENT_STORAGE_ERROR: 'Unable to save components. Check available disk space.',
};

/** Failure codes of the office component install, as the component dialog shows them. */
export const componentErrorMessages: Readonly<Record<string, string>> = {
  COMPONENT_DOWNLOAD_FAILED: 'Download failed. Check your connection and retry.',
  COMPONENT_CHECKSUM_FAILED: 'The download could not be verified. Please retry.',
  COMPONENT_INSTALL_BUSY: 'Close active conversions and retry tool setup.',
  COMPONENT_INSTALL_FAILED: 'Installation failed. Please retry.',
  COMPONENT_STORAGE_ERROR: 'Unable to save components. Check available disk space.',
  COMPONENT_REPAIR_REQUIRED: 'An incomplete component folder needs repair. Contact support.',
};

/**
 * The message for a rejected command: the map's text for its failure text, else the screen's
 * general message (also for a code the map does not hold and for any other text).
 */
export function mappedMessage(reason: unknown, map: Readonly<Record<string, string>>, fallback: string): string {
  const text = errorText(reason).trim();
  return Object.prototype.hasOwnProperty.call(map, text) ? map[text] : fallback;
}
