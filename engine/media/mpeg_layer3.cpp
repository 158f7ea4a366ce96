#include "engine/media/mpeg_layer3.h"

CLayerIIIDecoder::CLayerIIIDecoder(CMPEGStream& stream, CMPEGHeader& header, CSynthesisFilter& filter0,
                                   CSynthesisFilter& filter1, CPCMOutput& output, bool singleChannel)
    : stream_(stream), header_(header), filter0_(filter0), filter1_(filter1), output_(output), mono_(singleChannel) {}

CLayerIIIDecoder::~CLayerIIIDecoder() = default;
