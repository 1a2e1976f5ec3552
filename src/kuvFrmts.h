// The unit kuvFrmts: the cells model and every concrete clipboard format.
#pragma once

#include "cells/cells.h"
#include "cells/cells_format.h"
#include "cells/cells_stream.h"
#include "cells/cells_wrapper.h"
#include "formats/biff_formats.h"
#include "formats/biff_parser.h"
#include "formats/biff_records.h"
#include "formats/biff_writer.h"
#include "formats/default_formats.h"
#include "formats/file_list_formats.h"
#include "formats/html_format.h"
#include "formats/rtf_format.h"
#include "formats/shell_id_list_formats.h"
#include "formats/text_formats.h"
#include "formats/url_formats.h"
#include "formats/virtual_file_formats.h"
