// The annotation editor's parts of the viewer's pages: the overlay on each page, the backdrop
// without the program's own marks, and the edits written into the bytes for a repair.

import type { WorkspaceLayers } from '../../viewer/pageLayers';
import { backdropForPage } from '../annotationStore';
import { applyEdits } from '../applyEdits';
import { AnnotationOverlay } from './AnnotationOverlay';

export const ANNOTATION_LAYERS: WorkspaceLayers = {
  overlay: AnnotationOverlay,
  backdrop: backdropForPage,
  withEdits: applyEdits,
};
